#include "host/encode/linux/rate_control.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/encode/encoder.h"
#include "host/video/frame_queue.h"

namespace velmorak::host {
namespace {

// Small text can still be read at the first. The second is the coarsest that H.264 has.
constexpr int kCoarsestReadable = 42;
constexpr int kCoarsest = 51;
// Measured on text.
constexpr double kStepsToHalveSize = 10;
// Sharpening costs about as much as the key frame did, and is not to arrive in one burst.
constexpr double kSharpeningStep = 0.5;

// Each as the time that it takes at the bit rate.
constexpr Duration kPictureShare = Duration(1s) / kFrameRate;
constexpr Duration kKeyframeShare = 3 * kPictureShare;
constexpr Duration kLongestBacklog = 250ms;
// A key frame that takes longer than the frame queue holds, on a slow link, holds up every picture
// behind it for longer than any of them may wait.
constexpr Duration kLongestKeyframe = FrameQueue::kLength;

Duration time_for(double bytes, Bitrate bitrate) {
  return duration_cast<Duration>(8.0s * bytes / bitrate);
}

double steps_to_fit(Duration taken, Duration share) {
  return kStepsToHalveSize * std::log2((taken / 1.0s) / (share / 1.0s));
}

}  // namespace

std::optional<int> RateControl::choose_quantiser(bool keyframe, Bitrate bitrate, Instant now) {
  const double sent_bytes = (now - std::exchange(counted_at_, now)) / 8.0s * bitrate;
  unsent_bytes_ = std::max(unsent_bytes_ - sent_bytes, 0.0);
  if (time_for(unsent_bytes_, bitrate) > kLongestBacklog) return std::nullopt;
  if (keyframe) next_quantiser_ = keyframe_quantiser(bitrate);
  return last_quantiser_ = static_cast<int>(std::ceil(next_quantiser_));
}

void RateControl::on_encoded(bool keyframe, std::size_t bytes, Bitrate bitrate) {
  const Duration taken = time_for(bytes, bitrate);
  const Duration backlog = time_for(unsent_bytes_ += bytes, bitrate);
  if (keyframe) {
    last_keyframe_ = {last_quantiser_, bytes};
  } else if (taken > kPictureShare && backlog > kKeyframeShare) {
    next_quantiser_ += steps_to_fit(taken, kPictureShare) / 2;
  } else if (backlog < kPictureShare) {
    next_quantiser_ -= kSharpeningStep;
  }
  next_quantiser_ = std::clamp<double>(next_quantiser_, kSharp, kCoarsest);
}

// The screen is taken to be as detailed as it was at the last key frame. Its text stays readable,
// unless that would take too long on the link.
int RateControl::keyframe_quantiser(Bitrate bitrate) const {
  if (!last_keyframe_) return kSharp;
  const int last = last_keyframe_->quantiser;
  const Duration taken = time_for(last_keyframe_->bytes, bitrate);
  const int readable = static_cast<int>(std::clamp<double>(
      std::round(last + steps_to_fit(taken, kKeyframeShare)), kSharp, kCoarsestReadable));
  return static_cast<int>(std::clamp<double>(
      std::round(last + steps_to_fit(taken, kLongestKeyframe)), readable, kCoarsest));
}

}  // namespace velmorak::host
