#include "host/capture/frame_schedule.h"

#include <algorithm>
#include <utility>

namespace velmorak::host {

Duration FrameSchedule::wait_time(Instant now) const {
  return pending_ ? std::max(next_frame_at_, now) - now : kIdleWait;
}

void FrameSchedule::on_image(CaptureTime captured) {
  pending_ = captured;
  have_image_ = true;
}

void FrameSchedule::on_keyframe_encoded(Instant captured_at) {
  next_keyframe_at_ = captured_at + kKeyframeInterval;
  keyframe_wanted_ = false;
}

std::optional<FrameSchedule::Frame> FrameSchedule::take_frame(CaptureTime now) {
  const bool resend = keyframe_wanted_ && have_image_;
  if (now.at < next_frame_at_ || !(pending_ || resend)) return std::nullopt;

  // Counted from the capture of an image that has waited, the interval would not hold.
  next_frame_at_ = now.at + kFrameInterval;
  const CaptureTime captured = std::exchange(pending_, std::nullopt).value_or(now);
  return Frame{captured, keyframe_wanted_ || captured.at >= next_keyframe_at_};
}

}  // namespace velmorak::host
