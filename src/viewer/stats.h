#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

// Times are microseconds unless they say otherwise. Nothing here reads a clock.

namespace velmorak::viewer {

// Estimates how far another clock is ahead of ours. Of the recent round trips it trusts the
// fastest, which leaves the least room for one way having taken longer than the other.
class ClockStats {
 public:
  // When a probe left and when its answer arrived, on our clock, and what the other clock read.
  void add_sample(std::uint64_t sent, std::uint64_t other_clock, std::uint64_t arrived);

  [[nodiscard]] std::optional<std::int64_t> clock_offset() const;
  [[nodiscard]] std::optional<std::uint64_t> last_rtt() const;

 private:
  struct Sample {
    std::uint64_t rtt;
    std::int64_t offset;
  };

  std::deque<Sample> samples_;
};

// One measured quantity of a run.
struct LatencySamples {
  std::vector<std::int64_t> latencies;
  std::uint64_t frames = 0;
  std::uint64_t skipped = 0;
  std::uint64_t lost = 0;

  // Counts a picture, also one without a latency.
  void push_latency(std::optional<std::int64_t> latency);
};

struct RunReport {
  // In milliseconds.
  std::optional<double> p50;
  std::optional<double> p95;
  std::optional<double> rtt;

  double fps = 0;
  std::uint64_t frames = 0;
  std::uint64_t skipped = 0;
  std::uint64_t lost = 0;
};

[[nodiscard]] RunReport summarize_run_stats(LatencySamples samples, Duration elapsed,
                                            std::optional<std::uint64_t> rtt);

// "41.3ms", or "-".
[[nodiscard]] std::string fmt_millis(std::optional<double> millis);

// "latency p50=41.3ms p95=58.0ms fps=59.9 rtt=0.4ms lost=0".
[[nodiscard]] std::string fmt_run_report(const RunReport& report);

}  // namespace velmorak::viewer
