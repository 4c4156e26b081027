#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/stats.h"

namespace velmorak::app {

struct ProbeOutcome {
  enum class Kind { Nothing, Ping, Quit, Fail };

  Kind kind = Kind::Nothing;
  // Why the run has failed.
  std::string text;
};

// Measures a development run: how long each picture takes from the program's hand-over to the
// screen. The page's latency probe reports in plain lines of text. The UI thread owns it.
class ProbeState {
 public:
  // The run is reported and asked to quit after that much video.
  explicit ProbeState(std::optional<std::chrono::seconds> run_length) : run_length_(run_length) {}

  ProbeOutcome handle_probe_line(std::string_view line, std::uint64_t arrival_micros);

 private:
  // In microseconds. The first two are on the program's clock, the others on the page's.
  struct PictureTimes {
    std::int64_t handed;
    std::int64_t posted;
    std::int64_t received;
    std::int64_t decoded;  // Zero when the probe did not see it.
    std::int64_t shown;
    std::int64_t expected;

    // From the hand-over to the screen, given how far the page's clock is ahead.
    [[nodiscard]] std::int64_t latency(std::int64_t offset) const;
  };
  struct Reports;

  void on_pong(std::span<const std::uint64_t> numbers, std::uint64_t arrival_micros);
  void on_shown(std::span<const std::uint64_t> numbers);
  [[nodiscard]] bool run_is_over() const;
  [[nodiscard]] Reports component_reports(std::span<const PictureTimes> pictures,
                                          std::int64_t offset, std::uint64_t skipped,
                                          std::chrono::microseconds elapsed) const;
  static std::string describe_seconds(std::span<const PictureTimes> window, std::int64_t offset,
                                      std::optional<double> run_p50);
  void summarize_run() const;

  std::optional<std::chrono::seconds> run_length_;
  viewer::ClockStats clock_;
  std::optional<std::uint64_t> best_ping_rtt_;
  std::vector<PictureTimes> pictures_;
};

}  // namespace velmorak::app
