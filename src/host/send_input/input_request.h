#pragma once

#include <functional>
#include <variant>

#include "proto/message.h"

namespace velmorak::host {

// One input message of the viewer in control.
struct Inject {
  proto::Message message;
  // Whether the viewer's Command key stands for the Windows key, rather than for Ctrl.
  bool command_is_win;
};

// Lets go of every key and button.
struct ReleaseAll {};

using InputRequest = std::variant<Inject, ReleaseAll>;

// Hands a request to the input thread without waiting. Safe on any thread.
using InputSink = std::function<void(InputRequest)>;

}  // namespace velmorak::host
