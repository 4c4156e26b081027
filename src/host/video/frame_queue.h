#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "base/bytes.h"
#include "base/clock.h"
#include "host/video/bitrate_controller.h"

namespace velmorak::host {

// The encoded frames on their way from the capture thread to the sending task. It holds about
// kLength of video, so that a slow network costs frames and not delay. A delta frame is useless
// without the one before it: after a drop, only a key frame gets in. Safe on any thread.
class FrameQueue {
 public:
  // Of video at the bit rate.
  static constexpr Duration kLength = 150ms;

  explicit FrameQueue(Bitrate bitrate) { set_bitrate(bitrate); }

  void set_bitrate(Bitrate bitrate);

  // False when the frame was dropped. A key frame never is, and replaces a backlog.
  bool push(Bytes frame, bool is_keyframe);
  std::optional<Bytes> pop();

  // Counts a popped frame that could not be sent as dropped.
  void note_skipped();

  // Once in each wait for a key frame, as soon as there is room for one: the frames dropped since
  // the last such answer.
  std::optional<std::uint64_t> check_caught_up();

  // The frames dropped since the last call.
  std::uint64_t take_feedback_drops();

 private:
  [[nodiscard]] bool over_budget() const { return queued_bytes_ > budget_; }
  void count_drops(std::uint64_t frames);

  std::mutex mutex_;
  std::deque<Bytes> frames_;
  std::size_t queued_bytes_ = 0;
  std::size_t budget_ = 0;
  std::uint64_t drops_since_catch_up_ = 0;
  std::uint64_t drops_since_feedback_ = 0;
  bool awaiting_keyframe_ = false;
  bool keyframe_requested_ = false;
};

}  // namespace velmorak::host
