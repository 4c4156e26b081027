#pragma once

#include <span>
#include <thread>

#include "app/user_event.h"
#include "base/bytes.h"
#include "base/channel.h"
#include "base/result.h"

namespace velmorak::app {

// Hands a recorded video to the event loop at 60 frames a second, looping, until it is destroyed,
// which takes no time. The units must outlive it.
class PlayThread {
 public:
  static Result<PlayThread> start(std::span<const Bytes> units, EventProxy send_user_event);

 private:
  PlayThread() = default;

  std::jthread thread_;
  // Carries nothing. It closes first, which wakes the thread and ends it.
  Sender<std::monostate> playing_;
};

}  // namespace velmorak::app
