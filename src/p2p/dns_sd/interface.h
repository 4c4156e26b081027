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
  // Asked from another port than mDNS's, as a plain resolver does (RFC 6762, 5.1).
  bool one_shot = false;
};

}  // namespace velmorak::p2p::dns_sd
