#pragma once

#include <span>
#include <vector>

#include "base/ip_address.h"
#include "os/adapters.h"

namespace velmorak::common::network {

// One of this PC's addresses, and how many of its bits its neighbours share.
struct LocalNetwork {
  IpAddress address;
  unsigned prefix_length = 0;

  bool operator==(const LocalNetwork&) const = default;
};

// False for loopback and for the adapters of VPN software, whose peers are not in the same room.
[[nodiscard]] bool is_usable_interface(const os::InterfaceAddress& candidate);

[[nodiscard]] std::vector<LocalNetwork> local_networks(
    std::span<const os::InterfaceAddress> interfaces);

// The networks that this PC is attached to now; none when the system cannot tell.
[[nodiscard]] std::vector<LocalNetwork> local_addresses();

[[nodiscard]] bool is_on_local_network(const IpAddress& peer,
                                       std::span<const LocalNetwork> networks);

}  // namespace velmorak::common::network
