#pragma once

#include <cstdint>
#include <optional>

#include "base/clock.h"

namespace velmorak::host {

// When an image was taken: for measuring here, and on the wall clock for the viewer.
struct CaptureTime {
  Instant at;
  std::uint64_t unix_micros = 0;

  static CaptureTime now() { return {Clock::now(), unix_time_micros()}; }
  bool operator==(const CaptureTime&) const = default;
};

// Says when the screen's newest image is encoded, and when as a key frame. A still screen costs
// nothing, unless a key frame is asked for. Belongs to the capture thread.
class FrameSchedule {
 public:
  // A little less than a 60 Hz display takes, so that none of its images has to wait.
  static constexpr Duration kFrameInterval = 15ms;
  static constexpr Duration kKeyframeInterval = 2s;
  // How long a stop or a key-frame request may go unseen.
  static constexpr Duration kIdleWait = 20ms;

  struct Frame {
    CaptureTime captured;
    bool keyframe;

    bool operator==(const Frame&) const = default;
  };

  // How long the loop may wait for a new image.
  [[nodiscard]] Duration wait_time(Instant now) const;

  void on_image(CaptureTime captured);
  // Holds until a key frame has come out of the encoder.
  void request_keyframe() { keyframe_wanted_ = true; }
  void on_keyframe_encoded(Instant captured_at);

  // The frame to encode now, if it is time for one.
  std::optional<Frame> take_frame(CaptureTime now);
  [[nodiscard]] bool image_waits() const { return pending_.has_value(); }

 private:
  std::optional<CaptureTime> pending_;
  Instant next_frame_at_ = Instant::min();
  Instant next_keyframe_at_ = Instant::min();
  bool keyframe_wanted_ = false;
  bool have_image_ = false;
};

}  // namespace velmorak::host
