#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ip_address.h"
#include "base/result.h"

namespace velmorak::os {

// One unicast address of a network adapter.
struct InterfaceAddress {
  // The adapter's name as the system's network settings show it.
  std::string name;
  // The adapter's index for this address's family: what multicast options and scope ids take.
  std::uint32_t index = 0;
  IpAddress address;
  unsigned prefix_length = 0;
  bool is_up = false;
  bool supports_multicast = false;
  // A PPP link or a tunnel.
  bool is_point_to_point = false;

  bool operator==(const InterfaceAddress&) const = default;
};

// Every adapter's addresses, loopback included, in the system's order. Addresses that are still
// being checked for duplicates, or that are deprecated, are left out where the system tells.
[[nodiscard]] Result<std::vector<InterfaceAddress>> interface_addresses();

}  // namespace velmorak::os
