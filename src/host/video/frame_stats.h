#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "host/video/bitrate_controller.h"

namespace velmorak::host {

// Tells the log how long frames take from capture to encoded, and what they weigh. Belongs to the
// capture thread.
class FrameStats {
 public:
  explicit FrameStats(Instant now) : window_start_(now) {}

  void trace_frame(Duration latency, std::size_t bytes, bool is_keyframe);

  // Reports once five seconds have passed since the last report.
  void tick(Instant now, Bitrate target);
  // Reports the frames since the last report, if there are any.
  void log_latency_stats(Instant now, Bitrate target);

 private:
  Instant window_start_;
  std::vector<std::int64_t> latencies_us_;
  std::uint64_t bytes_ = 0;
  std::uint32_t keyframes_ = 0;
};

}  // namespace velmorak::host
