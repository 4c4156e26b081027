/*
 * Turns the reason a session ended into an English sentence for the user, using the detail, the
 * version or the admitted flag only for the kinds that carry it.
 */
#include "viewer/session/error.h"

#include <utility>

#include "proto/message.h"

namespace velmorak::viewer {

std::string describe(const SessionError& error) {
  using enum SessionError::Kind;
  switch (error.kind) {
    case Unreachable:
      return fmt::format("Can't reach that computer: {}", error.detail);
    case WrongHost:
      return "That isn't the computer this PC paired with.";
    case Version:
      return fmt::format(
          "Update Fenwiq on that computer: it speaks protocol {} and this viewer needs {}.",
          error.version, proto::kProtocolVersion);
    case Closed:
      if (error.admitted) return "That computer ended the session.";
      return "That computer closed the connection without letting this PC in. Pair again with a "
             "new link, or update Fenwiq on it.";
    case TakenOver:
      return fmt::format("{} took over that computer.", error.detail);
    case StoppedAnswering:
      return "That computer stopped answering.";
    case Unreadable:
      return fmt::format("That computer sent something unreadable: {}", error.detail);
  }
  // The switch has no default and getting here is undefined behaviour, so a new kind needs its own
  // case above, and `kind` must hold a named value.
  std::unreachable();
}

}  // namespace velmorak::viewer
