#pragma once

#include "p2p/relay/tls_stream.h"
#include "relay/limits.h"
#include "relay/switchboard.h"

namespace velmorak::relay {

// Serves one connection from its TLS session to its end, and returns why it ended. The login must
// come by `deadline`.
Task<Error> serve_client(p2p::relay::TlsStream secured, Instant deadline, const Limits& limits,
                         Switchboard& board);

}  // namespace velmorak::relay
