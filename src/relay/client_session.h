#pragma once

#include "p2p/relay/tcp.h"
#include "p2p/relay/tls_credentials.h"
#include "relay/limits.h"
#include "relay/switchboard.h"

namespace velmorak::relay {

// Serves one connection from its first byte to its end, and returns why it ended.
Task<Error> serve_client(p2p::relay::TcpSocket tcp, const p2p::relay::TlsCredentials& credentials,
                         const Limits& limits, Switchboard& board);

}  // namespace velmorak::relay
