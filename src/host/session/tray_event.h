#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/channel.h"
#include "base/clock.h"

// What the sessions tell the user at the PC.

namespace velmorak::host {

// Who controls the PC.
struct HostStatus {
  enum class Kind { Ready, Connected, Paused };

  Kind kind = Kind::Ready;
  std::string device;  // Empty while ready.

  bool operator==(const HostStatus&) const = default;
};

inline std::string describe(const HostStatus& status) {
  if (status.kind == HostStatus::Kind::Ready) return "Ready";
  return (status.kind == HostStatus::Kind::Paused ? "Paused: " : "Connected: ") + status.device;
}

enum class PairingAnswer { Allow, Deny };

inline std::string_view describe(PairingAnswer answer) {
  return answer == PairingAnswer::Allow ? "Allow" : "Deny";
}

// A device that waits for the user to allow it.
struct PairingPromptRequest {
  std::string name;
  std::string fingerprint;
  // The six digits that the device shows too; nothing when it came with the pairing link.
  std::optional<std::string> code;
  Duration time_to_answer;
  // Destroying it unused counts as no answer. It closes when the session stops waiting.
  OneShotSender<PairingAnswer> answer;
};

using TrayEvent = std::variant<HostStatus, PairingPromptRequest>;

}  // namespace velmorak::host
