#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "p2p/connection.h"
#include "p2p/secret_key.h"

namespace velmorak::p2p {

class EndpointState;
struct IncomingState;

// What this side allows its peers, and how much it buffers, for each connection.
struct TransportConfig {
  std::uint64_t max_bidi_streams = 16;
  std::uint64_t max_uni_streams = 0;
  std::uint64_t stream_receive_window = 1 << 20;
  std::uint64_t receive_window = 4 << 20;
  // When it is full, the oldest unread datagram gives way.
  std::size_t datagram_receive_buffer = 4 << 20;
  std::size_t datagram_send_buffer = 1 << 20;
  Duration keep_alive_interval = 5s;
  Duration idle_timeout = 30s;
};

struct RelayConfig {
  static constexpr std::uint16_t kAddressDiscoveryPort = 7842;

  proto::RelayUrl url;
  std::uint16_t address_discovery_port = kAddressDiscoveryPort;

  bool operator==(const RelayConfig&) const = default;
};

struct RelayMode {
  // With none, the endpoint uses no relay at all, not even one that a ticket names.
  std::vector<RelayConfig> relays;
  // A certificate authority to trust for relays beside the system's, in PEM; usually empty.
  std::string authority_pem;
};

struct EndpointOptions {
  SecretKey secret_key;
  // The application protocols to accept. With none, the endpoint only dials.
  std::vector<std::string> alpns;
  RelayMode relay_mode;
  TransportConfig transport;
  // Binding succeeds when at least one of these can be bound.
  std::vector<SocketAddress> bind_addresses = {{IpAddress::v4({}), 0}, {IpAddress::v6({}), 0}};
};

// A peer's first packet, for which no connection state exists yet. Use one of `retry`, `refuse`
// and `accept`; destroying it unused refuses.
class Incoming {
 public:
  explicit Incoming(std::unique_ptr<IncomingState> state);
  Incoming(Incoming&&) noexcept;
  Incoming& operator=(Incoming&&) noexcept;
  ~Incoming();

  [[nodiscard]] const TransportAddress& remote_address() const;
  // Whether the peer has shown, by answering a retry, that it receives at its address.
  [[nodiscard]] bool is_validated() const;

  // Asks the peer to come again with that proof; refuses when it cannot.
  void retry() &&;
  void refuse() &&;
  // Runs the handshake. Cancelling the task gives the connection up.
  Task<ConnectionResult<Connection>> accept() &&;

 private:
  std::unique_ptr<IncomingState> state_;
};

// One identity on the network: it dials and accepts QUIC connections, directly where it can and
// through a relay otherwise. It belongs to the thread of the Runtime on which it was bound. Copies
// refer to the same endpoint, which closes when they and its connections are gone.
class Endpoint {
 public:
  static Result<Endpoint> bind(EndpointOptions options);

  [[nodiscard]] const proto::EndpointId& id() const;
  // Its home relay, when it has one, and the direct addresses that it knows of now.
  [[nodiscard]] proto::EndpointAddr addr() const;
  [[nodiscard]] std::vector<SocketAddress> bound_sockets() const;

  // Ends when the endpoint has a home relay.
  Task<> online() const;

  // Tries all of the peer's addresses at once, and accepts no key but `peer.id`.
  Task<ConnectionResult<Connection>> connect(proto::EndpointAddr peer, std::string alpn) const;

  // Nothing once the endpoint is closing.
  Task<std::optional<Incoming>> accept() const;

  // Closes every connection with code 0, lets the peers hear of it and closes the sockets.
  Task<> close() const;

 private:
  explicit Endpoint(std::shared_ptr<EndpointState> state);

  std::shared_ptr<EndpointState> state_;
};

}  // namespace velmorak::p2p
