#pragma once

#include <cstddef>

#include "base/clock.h"

namespace velmorak::relay {

struct Limits {
  // Both count connections from the moment they are accepted. An IPv6 /64 is one address. A client
  // that floods its own id, never reads, and holds back the end of a message and of a TLS record
  // costs the relay some 105 to 115 KB with its share of the queues, and one in its handshake some
  // 72 KB; so 5,000 of the worst kind took 535 to 577 MB, within 640 MiB. The system's socket
  // buffers come on top.
  std::size_t clients = 5'000;
  std::size_t clients_per_address = 256;
  // New connections from one address: a burst, for the many users behind one carrier's NAT who
  // come back together after a restart, and then a steady rate. Each costs a TLS handshake.
  std::size_t arrivals_burst = 128;
  double arrivals_per_second = 8;
  // What the packets that wait for all clients together may cost in memory, in bytes; each
  // client's own queue holds at most Switchboard::kMostQueued.
  std::size_t queued_bytes = 32 << 20;
  // From accepting a connection to the client's login.
  Duration handshake_timeout = 10s;
  // A client is dropped once it has been silent for a whole period of this length.
  Duration idle_timeout = 30s;
};

}  // namespace velmorak::relay
