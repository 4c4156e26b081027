#pragma once

#include <functional>
#include <memory>

#include "host/net/connection_gate.h"
#include "host/net/peer_connection.h"
#include "p2p/endpoint.h"

namespace velmorak::host {

using ServePeer = std::function<Task<>(std::unique_ptr<PeerConnection>)>;

// Takes in the endpoint's connections until it closes. Each one that passes the gate, finishes its
// handshake and opens its control stream is served in a task of its own; those tasks end with this
// one. A peer has `handshake_timeout` from its arrival until its guard is released.
Task<> accept_incoming(p2p::Endpoint endpoint, ConnectionGate& gate, Duration handshake_timeout,
                       ServePeer serve);

}  // namespace velmorak::host
