#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "p2p/dns_sd/message.h"

namespace velmorak::p2p::dns_sd {

// The system's number for a network interface.
using InterfaceIndex = std::uint32_t;

// The interfaces that are up, each with its addresses.
using Interfaces = std::map<InterfaceIndex, std::vector<IpAddress>>;

struct Outgoing {
  InterfaceIndex via;
  Message message;
  // Absent for the multicast groups.
  std::optional<SocketAddress> receiver;
};

}  // namespace velmorak::p2p::dns_sd
