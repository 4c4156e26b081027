#pragma once

#include "p2p/relay/tls_stream.h"
#include "relay/limits.h"
#include "relay/switchboard.h"

namespace velmorak::relay {

// Serves one connection from its TLS session to its end, and returns why it ended. The login must
// come by `deadline`. `network` is the IPv4 address or IPv6 /64 that it connects from.
Task<Error> serve_client(p2p::relay::TlsStream secured, IpAddress network, Instant deadline,
                         const Limits& limits, Switchboard& board);

}  // namespace velmorak::relay
