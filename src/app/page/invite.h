#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proto/pairing_link.h"

namespace velmorak::app {

// A pairing link that the user is asked to confirm. The page gets only the key and the name.
struct PendingInvite {
  // The host's node id, taken from the link's ticket.
  std::string key;
  proto::PairingLink link;
};

std::optional<PendingInvite> read_pairing_link(std::string_view text);

}  // namespace velmorak::app
