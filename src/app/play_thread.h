#pragma once

#include <span>
#include <thread>

#include "app/user_event.h"
#include "base/bytes.h"

namespace velmorak::app {

// Hands a recorded video to the event loop at 60 frames a second, looping, until the thread is
// destroyed, which takes no time. The units must outlive it.
std::jthread spawn_play_thread(std::span<const Bytes> units, EventProxy send_user_event);

}  // namespace velmorak::app
