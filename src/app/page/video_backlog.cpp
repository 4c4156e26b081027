/*
 * Keeps a running cost of the frames that were posted and not yet reported back, and decides from
 * it whether the next one goes out. The caller asks admit first, calls posted for a frame it
 * sends, and passes the page's reports to taken, the only way out of a stall.
 */
#include "app/page/video_backlog.h"

#include <algorithm>

#include "common/annexb.h"

namespace velmorak::app {
namespace {

bool is_keyframe(ByteView access_unit) {
  using namespace common::annexb;
  return std::ranges::any_of(split_annexb(access_unit),
                             [](ByteView unit) { return nal_type(unit) == NalType::IdrSlice; });
}

}  // namespace

bool VideoBacklog::admit(ByteView access_unit) {
  // The total is checked before the new frame counts, so one frame may carry it past the limit.
  if (total_ >= kLimit) state_ = State::Stalled;
  if (state_ == State::AwaitingKeyframe && is_keyframe(access_unit)) state_ = State::Flowing;
  return state_ == State::Flowing;
}

void VideoBacklog::posted(std::uint64_t handed_micros, std::size_t size) {
  waiting_.push_back({handed_micros, size + kFrameOverhead});
  total_ += waiting_.back().cost;
}

bool VideoBacklog::taken(std::uint64_t handed_micros) {
  const auto frame = std::ranges::find(waiting_, handed_micros, &Frame::handed_micros);
  if (frame == waiting_.end()) return false;
  std::for_each(waiting_.begin(), frame + 1, [this](const Frame& seen) { total_ -= seen.cost; });
  waiting_.erase(waiting_.begin(), frame + 1);

  // Waiting for an eighth, 4 of 32 MiB, keeps the state from flipping back and forth at the limit.
  if (state_ != State::Stalled || total_ > kLimit / 8) return false;
  state_ = State::AwaitingKeyframe;
  return true;
}

}  // namespace velmorak::app
