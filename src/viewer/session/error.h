#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace velmorak::viewer {

// How a session ended that the program did not end itself.
struct SessionError {
  enum class Kind {
    Unreachable,
    WrongHost,
    Version,
    Closed,
    TakenOver,
    StoppedAnswering,
    Unreadable
  };

  Kind kind;
  std::string detail;         // Unreachable and Unreadable: why. TakenOver: by whom.
  std::uint16_t version = 0;  // Version: the protocol that the host speaks.
  bool admitted = false;      // Closed: whether the host had let this viewer in.

  bool operator==(const SessionError&) const = default;
};

// The sentence that the user is shown.
[[nodiscard]] std::string describe(const SessionError& error);

using SessionResult = Result<void, SessionError>;

}  // namespace velmorak::viewer
