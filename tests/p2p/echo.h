#pragma once

#include "support/endpoints.h"

// The smallest application: one side sends back whatever it gets.

namespace velmorak::test {

// No two stretches of it are alike, so that bytes in the wrong place show.
Bytes numbered_bytes(std::size_t size);

Task<> write_and_finish(p2p::SendStream stream, Bytes bytes);

// Echoes a connection's streams and datagrams until it closes.
Task<> echo(p2p::Connection connection);
// Does so for every connection until the endpoint closes.
Task<> serve_echo(p2p::Endpoint endpoint);

// Whether `size` bytes on a new stream, and then a datagram, come back as they were sent.
Task<bool> is_echoed(p2p::Connection connection, std::size_t size);

}  // namespace velmorak::test
