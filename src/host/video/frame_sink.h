#pragma once

#include <cstdint>
#include <memory>

#include "base/bytes.h"
#include "host/video/video_shared.h"

namespace velmorak::host {

// The capture thread's end of a pipeline. Belongs to that thread.
class FrameSink {
 public:
  FrameSink(std::shared_ptr<VideoShared> shared, std::uint32_t display_id);

  [[nodiscard]] std::uint32_t display_id() const { return display_id_; }
  [[nodiscard]] bool stopped() const { return shared_->stop; }
  [[nodiscard]] Bitrate target_bitrate() const { return shared_->bitrate; }
  [[nodiscard]] bool take_keyframe_request() { return shared_->force_keyframe.exchange(false); }

  // Before every frame: the rate at which the encoder really runs, and whether it can change it.
  void set_bitrate(Bitrate bitrate, bool changeable);

  // Queues one Annex B access unit, captured at `capture_micros` on the wall clock.
  void enqueue_frame(Bytes unit, std::uint64_t capture_micros, bool is_keyframe);

  // Tells the session that no more frames will come.
  void report_failure(std::string_view cause);

 private:
  std::shared_ptr<VideoShared> shared_;
  std::uint32_t display_id_;
  std::uint32_t next_sequence_ = 0;
  Bitrate last_bitrate_;
};

}  // namespace velmorak::host
