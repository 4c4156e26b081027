#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "p2p/endpoint.h"
#include "p2p/relay/relay_client.h"
#include "p2p/transport/udp_socket.h"

namespace velmorak::p2p {

// All the ways by which an endpoint's packets leave and arrive: its UDP sockets and its relays. It
// belongs to the thread of the Runtime that created it.
class Transports {
 public:
  // Called from the event loop, never inside a method.
  struct Callbacks {
    std::function<void(const TransportAddress& source, ByteView packet)> on_packet;
    std::function<void()> on_room;
    std::function<void()> on_relay_connected;
  };

  // Keeps us connected to a relay for as long as it is held.
  using RelayLease = std::shared_ptr<const void>;

  Transports(SecretKey secret_key, RelayMode relay_mode, Callbacks callbacks);
  Transports(const Transports&) = delete;
  Transports& operator=(const Transports&) = delete;

  // Binds what it can of `addresses`, which must be something, and connects to the listed relays.
  Result<> open(std::span<const SocketAddress> addresses);
  void close();

  // Packets may wait for each other until `flush`. Delivery is never promised.
  void send(const TransportAddress& destination, ByteView packet);
  void flush();
  [[nodiscard]] bool has_room(const TransportAddress& destination) const;

  [[nodiscard]] bool can_reach(const SocketAddress& destination) const;
  // Nothing when relays are switched off.
  [[nodiscard]] RelayLease use_relay(const proto::RelayUrl& url);
  // For when the network may have changed.
  void check_relays();

  [[nodiscard]] std::vector<SocketAddress> bound_sockets() const;
  // Those of the machine's addresses at which the sockets receive.
  [[nodiscard]] std::vector<SocketAddress> local_addresses() const;

  // The listed relay that answered first, for as long as it stays connected.
  [[nodiscard]] std::optional<proto::RelayUrl> home_relay() const;
  // Where the home relay offers address discovery.
  [[nodiscard]] std::vector<SocketAddress> discovery_servers() const;

 private:
  [[nodiscard]] std::optional<std::size_t> socket_for(const SocketAddress& destination) const;
  [[nodiscard]] std::shared_ptr<RelayClient> find_relay(const proto::RelayUrl& url) const;
  void on_relay_status(bool connected);

  SecretKey secret_key_;
  RelayMode relay_mode_;
  Callbacks callbacks_;
  std::vector<UdpSocket> sockets_;
  std::map<proto::RelayUrl, std::weak_ptr<std::optional<RelayClient>>> relays_;
  std::vector<RelayLease> listed_relays_;
  const RelayConfig* home_ = nullptr;
};

}  // namespace velmorak::p2p
