#include "host/video/frame_stats.h"

#include <algorithm>

#include "base/log.h"

namespace velmorak::host {
namespace {

constexpr Logger kLog{"velmorak_host::video"};

constexpr Duration kReportPeriod = 5s;

std::string megabits(double bits) { return fmt::format("{:.2f}", bits / 1e6); }

}  // namespace

void FrameStats::trace_frame(Duration latency, std::size_t bytes, bool is_keyframe) {
  const std::int64_t latency_us = latency / 1us;
  kLog.debug("frame", field("latency_us", latency_us), field("bytes", bytes),
             field("is_keyframe", is_keyframe));
  latencies_us_.push_back(latency_us);
  bytes_ += bytes;
  if (is_keyframe) ++keyframes_;
}

void FrameStats::tick(Instant now, Bitrate target) {
  if (now - window_start_ >= kReportPeriod) log_latency_stats(now, target);
}

void FrameStats::log_latency_stats(Instant now, Bitrate target) {
  if (latencies_us_.empty()) return;
  std::ranges::sort(latencies_us_);
  const auto percentile = [this](std::size_t percent) {
    return latencies_us_[(latencies_us_.size() - 1) * percent / 100];
  };
  const double seconds = std::chrono::duration<double>(now - window_start_).count();
  kLog.info("video: capture to encoded", field("frames", latencies_us_.size()),
            field("keyframes", keyframes_), field("mbit_s", megabits(bytes_ * 8 / seconds)),
            field("target_mbit_s", megabits(target)), field("p50_us", percentile(50)),
            field("p95_us", percentile(95)), field("max_us", percentile(100)));
  *this = FrameStats(now);
}

}  // namespace velmorak::host
