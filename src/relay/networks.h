#pragma once

#include "base/ip_address.h"

namespace velmorak::relay {

// A stranger's addresses are free, so the relay counts him by what he cannot multiply as easily.

// Whoever has one IPv6 address has the whole /64: the limits count it as one address.
inline IpAddress source_of(const IpAddress& address) {
  return address.is_v6() ? address.prefix(64) : address;
}

// And may well have the /48 that holds it, with its 65,536 /64s. An IPv4 address is a network of
// its own, as for the limits.
inline IpAddress network_of(const IpAddress& source) {
  return source.is_v6() ? source.prefix(48) : source;
}

}  // namespace velmorak::relay
