/*
 * Builds the options that the host binds its endpoint with, and reads the port and the ticket from
 * the bound endpoint.
 */
#include "host/net/endpoint.h"

#include "proto/message.h"
#include "proto/ticket.h"

namespace velmorak::host::net {

p2p::TransportConfig transport_config() {
  // The single permitted stream may fill the whole connection window, so both windows are the same
  // 64 KiB.
  return {.max_bidi_streams = 1,
          .max_uni_streams = 0,
          .stream_receive_window = 65536,
          .receive_window = 65536,
          .datagram_receive_buffer = 2048};
}

p2p::EndpointOptions endpoint_options(p2p::SecretKey secret_key, p2p::RelayMode relay_mode) {
  return {.secret_key = std::move(secret_key),
          .alpns = {std::string(proto::kAlpn)},
          .relay_mode = std::move(relay_mode),
          .transport = transport_config()};
}

std::optional<std::uint16_t> ipv4_port(const p2p::Endpoint& endpoint) {
  for (const SocketAddress& socket : endpoint.bound_sockets()) {
    if (socket.ip.is_v4()) return socket.port;
  }
  // With IPv6 sockets alone there is no port to give, and `advertise_mdns` then advertises
  // nothing.
  return std::nullopt;
}

Task<> close(const p2p::Endpoint& endpoint) { return endpoint.close(); }

std::string endpoint_ticket_text(const p2p::Endpoint& endpoint) {
  return proto::format_ticket(endpoint.addr());
}

}  // namespace velmorak::host::net
