#pragma once

#include <cstdint>
#include <variant>

#include "proto/message.h"

namespace velmorak::viewer {

namespace command {

// Dropped until the host has let this viewer in.
struct Send {
  proto::Message message;
};

// Dropped unless the host's last display list has that id.
struct SelectDisplay {
  std::uint32_t id = 0;
};

// The user saw the same pairing code on both screens.
struct ConfirmCode {};

}  // namespace command

// What the program asks of a running session. Closing their channel ends the session.
using SessionCommand = std::variant<command::Send, command::SelectDisplay, command::ConfirmCode>;

}  // namespace velmorak::viewer
