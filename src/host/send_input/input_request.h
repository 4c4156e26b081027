#pragma once

#include <cstdint>
#include <functional>
#include <variant>

#include "proto/message.h"

namespace velmorak::host {

// One input message of the viewer in control.
struct Inject {
  proto::Message message;
  // Whether the viewer's Command key stands for the Windows key, rather than for Ctrl.
  bool command_is_win;
  // How many of the viewer's scrolls a `Scroll` stands for, once the queue has added up a burst.
  std::uint32_t scrolls = 1;
};

// Lets go of every key and button, and of the input that waits: sent whenever control changes
// hands or pauses, so that what waits belongs to a viewer that has just lost it.
struct ReleaseAll {};

// The viewer in control is still there: sent for each of its messages that is not input.
struct Heartbeat {};

// Lets go of everything and ends the input thread.
struct Stop {};

using InputRequest = std::variant<Inject, ReleaseAll, Heartbeat, Stop>;

// Hands a request to the input thread without waiting. Safe on any thread.
using InputSink = std::function<void(InputRequest)>;

}  // namespace velmorak::host
