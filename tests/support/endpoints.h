#pragma once

#include <cstdint>

#include "p2p/endpoint.h"

// Real endpoints on loopback (velmorak::test_endpoints). Like all of p2p, this is for use on a
// Runtime's thread. What cannot fail in a sound test ends the program when it does.

namespace velmorak::test {

inline constexpr const char* kTestAlpn = "velmorak/0";

// The same number gives the same key.
p2p::SecretKey test_key(std::uint8_t number);

// Accepts kTestAlpn on 127.0.0.1, without relays.
p2p::EndpointOptions loopback_options(std::uint8_t key, const p2p::TransportConfig& transport = {});
p2p::Endpoint bind_endpoint(p2p::EndpointOptions options);

// Accepts as the host does: a direct peer is sent a retry first.
Task<p2p::ConnectionResult<p2p::Connection>> accept_next(p2p::Endpoint endpoint);

// The two ends of one connection. Each keeps its endpoint alive.
struct ConnectedPair {
  p2p::Connection server;
  p2p::Connection client;
};

// The client dials `address`, or else the server's own.
Task<ConnectedPair> connect_pair(p2p::Endpoint server, p2p::Endpoint client,
                                 std::optional<proto::EndpointAddr> address = {});
// Between two new endpoints, with the keys 1 and 2.
Task<ConnectedPair> connect_pair(const p2p::TransportConfig& server = {},
                                 const p2p::TransportConfig& client = {});

// All that the peer sends until it finishes the stream.
Task<p2p::ConnectionResult<Bytes>> read_to_end(p2p::RecvStream stream);

}  // namespace velmorak::test
