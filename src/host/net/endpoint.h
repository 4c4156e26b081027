#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "p2p/endpoint.h"

// What the host asks of its one endpoint. Like the endpoint, it belongs to the runtime's thread.

namespace velmorak::host::net {

// A viewer gets one stream and small windows, so a stranger can make the host buffer very little.
[[nodiscard]] p2p::TransportConfig transport_config();

// All that the host binds its endpoint with.
[[nodiscard]] p2p::EndpointOptions endpoint_options(p2p::SecretKey secret_key,
                                                    p2p::RelayMode relay_mode);

// The port of the first IPv4 socket.
[[nodiscard]] std::optional<std::uint16_t> ipv4_port(const p2p::Endpoint& endpoint);

// Closes every connection, waits for them to drain and closes the sockets. It reports no error.
Task<> close(const p2p::Endpoint& endpoint);

// How a viewer can reach the host, as far as the endpoint knows now.
[[nodiscard]] std::string endpoint_ticket_text(const p2p::Endpoint& endpoint);

}  // namespace velmorak::host::net
