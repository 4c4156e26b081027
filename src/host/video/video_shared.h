#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "base/channel.h"
#include "base/notifier.h"
#include "host/video/frame_queue.h"

namespace velmorak::host {

// Why a pipeline stopped by itself.
struct StreamNotice {
  std::string text;
  // Whether the viewer is still offered the display that was streaming.
  bool keep_display;

  static StreamNotice cannot_stream(std::string_view cause, bool keep_display) {
    return {fmt::format("The PC can't stream its screen: {}", cause), keep_display};
  }

  bool operator==(const StreamNotice&) const = default;
};

// Where the capture thread, the two tasks and the session of one pipeline meet. Safe on any thread.
class VideoShared {
 public:
  VideoShared(Bitrate initial_bitrate, OneShotSender<StreamNotice> notice)
      : queue(initial_bitrate), bitrate(initial_bitrate), notice_(std::move(notice)) {}

  // Only the first notice reaches the session.
  void send_notice(StreamNotice notice) {
    const std::scoped_lock lock(notice_mutex_);
    notice_.send(std::move(notice));
  }

  FrameQueue queue;
  Notifier wake;  // A frame was queued.

  // To the capture thread.
  std::atomic<Bitrate> bitrate;
  std::atomic<bool> stop = false;
  std::atomic<bool> force_keyframe = false;

  // To the rate feedback.
  std::atomic<bool> encoder_running = false;
  std::atomic<bool> bitrate_fixed = false;
  std::atomic<std::uint64_t> sent_bytes = 0;  // Of video, since the feedback last took them.

 private:
  std::mutex notice_mutex_;
  OneShotSender<StreamNotice> notice_;
};

}  // namespace velmorak::host
