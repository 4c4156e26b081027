#pragma once

#include <functional>
#include <string>

#include "proto/pairing_link.h"

namespace velmorak::host {

// What the user at the PC can have the network side do. Called on the UI thread.
struct HostControls {
  // Of the host's own node id.
  std::string fingerprint;
  std::function<proto::PairingLink()> new_pairing_invite;
  std::function<void()> cancel_pairing_offer;
  // False when it could not be saved.
  std::function<bool()> forget_all;
  std::function<bool()> pair_requests_allowed;
  std::function<void(bool)> set_pair_requests_allowed;
};

}  // namespace velmorak::host
