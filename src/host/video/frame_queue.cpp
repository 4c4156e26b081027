#include "host/video/frame_queue.h"

#include <utility>

namespace velmorak::host {

void FrameQueue::set_bitrate(Bitrate bitrate) {
  const std::size_t bytes_per_second = bitrate / 8;
  const std::scoped_lock lock(mutex_);
  budget_ = bytes_per_second * (kLength / 1ms) / 1000;
}

bool FrameQueue::push(Bytes frame, bool is_keyframe) {
  const std::scoped_lock lock(mutex_);
  if (is_keyframe) {
    if (over_budget()) {
      count_drops(frames_.size());
      frames_.clear();
      queued_bytes_ = 0;
    }
    awaiting_keyframe_ = false;
    keyframe_requested_ = false;
  } else if (awaiting_keyframe_ || over_budget()) {
    awaiting_keyframe_ = true;
    count_drops(1);
    return false;
  }
  queued_bytes_ += frame.size();
  frames_.push_back(std::move(frame));
  return true;
}

std::optional<Bytes> FrameQueue::pop() {
  const std::scoped_lock lock(mutex_);
  if (frames_.empty()) return std::nullopt;
  Bytes frame = std::move(frames_.front());
  frames_.pop_front();
  queued_bytes_ -= frame.size();
  return frame;
}

void FrameQueue::note_skipped() {
  const std::scoped_lock lock(mutex_);
  awaiting_keyframe_ = true;
  keyframe_requested_ = false;
  count_drops(1);
}

std::optional<std::uint64_t> FrameQueue::check_caught_up() {
  const std::scoped_lock lock(mutex_);
  if (!awaiting_keyframe_ || keyframe_requested_ || over_budget()) return std::nullopt;
  keyframe_requested_ = true;
  return std::exchange(drops_since_catch_up_, 0);
}

std::uint64_t FrameQueue::take_feedback_drops() {
  const std::scoped_lock lock(mutex_);
  return std::exchange(drops_since_feedback_, 0);
}

void FrameQueue::count_drops(std::uint64_t frames) {
  drops_since_catch_up_ += frames;
  drops_since_feedback_ += frames;
}

}  // namespace velmorak::host
