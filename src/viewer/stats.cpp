/*
 * Turns ping times into a clock offset, and the latencies of a run into a one-line report. Pings
 * share a short sliding window, from which the offset takes the fastest and the reported round
 * trip the newest. Latencies are collected unsorted and are put in order when the summary is made.
 */
#include "viewer/stats.h"

#include <fmt/format.h>

#include <algorithm>

namespace velmorak::viewer {
namespace {

constexpr std::size_t kClockWindow = 10;

double to_millis(auto micros) { return static_cast<double>(micros) / 1000; }

std::optional<double> percentile(const std::vector<std::int64_t>& sorted, std::size_t percent) {
  if (sorted.empty()) return std::nullopt;
  // The rank is rounded down: of 10 samples, p95 is index 9 * 95 / 100 = 8, the ninth smallest.
  // `percent` must not exceed 100.
  return to_millis(sorted[(sorted.size() - 1) * percent / 100]);
}

}  // namespace

void ClockStats::add_sample(std::uint64_t sent, std::uint64_t other_clock, std::uint64_t arrived) {
  // If our clock was set back during the round trip, the subtraction below would wrap to a huge
  // value.
  if (arrived < sent) return;
  // Half the round trip is taken as the way back: sent 1,000, answered 6,200 and arrived 1,400
  // give 400 and an offset of 6,200 - 1,000 - 200 = 5,000.
  const std::uint64_t rtt = arrived - sent;
  // Unsigned, so that no reading that a peer makes up can overflow.
  samples_.push_back({rtt, static_cast<std::int64_t>(other_clock - sent - rtt / 2)});
  if (samples_.size() > kClockWindow) samples_.pop_front();
}

std::optional<std::int64_t> ClockStats::clock_offset() const {
  if (samples_.empty()) return std::nullopt;
  return std::ranges::min_element(samples_, {}, &Sample::rtt)->offset;
}

std::optional<std::uint64_t> ClockStats::last_rtt() const {
  if (samples_.empty()) return std::nullopt;
  return samples_.back().rtt;
}

void LatencySamples::push_latency(std::optional<std::int64_t> latency) {
  ++frames;
  if (latency) latencies.push_back(*latency);
}

RunReport summarize_run_stats(LatencySamples samples, Duration elapsed,
                              std::optional<std::uint64_t> rtt) {
  std::ranges::sort(samples.latencies);
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return {.p50 = percentile(samples.latencies, 50),
          .p95 = percentile(samples.latencies, 95),
          .rtt = rtt ? std::optional(to_millis(*rtt)) : std::nullopt,
          .fps = seconds > 0 ? static_cast<double>(samples.frames) / seconds : 0,
          .frames = samples.frames,
          .skipped = samples.skipped,
          .lost = samples.lost};
}

std::string fmt_millis(std::optional<double> millis) {
  return millis ? fmt::format("{:.1f}ms", *millis) : "-";
}

std::string fmt_run_report(const RunReport& report) {
  return fmt::format("latency p50={} p95={} fps={:.1f} rtt={} lost={}", fmt_millis(report.p50),
                     fmt_millis(report.p95), report.fps, fmt_millis(report.rtt), report.lost);
}

}  // namespace velmorak::viewer
