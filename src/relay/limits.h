#pragma once

#include <cstddef>

#include "base/clock.h"

namespace velmorak::relay {

struct Limits {
  // Both count connections from the moment they are accepted. An IPv6 /64 is one address.
  std::size_t clients = 10'000;
  std::size_t clients_per_address = 256;
  // From accepting a connection to the client's login.
  Duration handshake_timeout = 10s;
  // A client is dropped once it has been silent for a whole period of this length.
  Duration idle_timeout = 30s;
};

}  // namespace velmorak::relay
