#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/notifier.h"
#include "p2p/connection_state.h"
#include "p2p/endpoint.h"
#include "p2p/own_addresses.h"
#include "p2p/quic/first_packet.h"
#include "p2p/transport/transports.h"

namespace velmorak::p2p {

// The switchboard behind an Endpoint: it owns the connections, hands each packet to the one that it
// is for, and queues the packets that ask for a new one. It belongs to one Runtime's thread.
class EndpointState {
 public:
  using ConnectionPtr = std::shared_ptr<ConnectionState>;

  EndpointState(EndpointOptions options, TlsIdentity identity);
  EndpointState(const EndpointState&) = delete;
  EndpointState& operator=(const EndpointState&) = delete;
  ~EndpointState();

  Result<> open();
  // Closes the connections, and then the transports.
  void begin_close();

  // Both start a handshake. The connection is closed when the last copy of the pointer is gone.
  ConnectionResult<ConnectionPtr> dial(ConnectionState::Routes routes,
                                       std::optional<proto::EndpointId> peer,
                                       const std::string& alpn);
  ConnectionResult<ConnectionPtr> accept(const FirstPacket& first);

  // Each packet that this hands out goes to one of `accept`, `retry` and `refuse`.
  std::optional<FirstPacket> next_incoming();
  void retry(const FirstPacket& first);
  void refuse(const FirstPacket& first);

  [[nodiscard]] const proto::EndpointId& id() const { return options_.secret_key.id(); }
  [[nodiscard]] bool closing() const { return closing_; }
  [[nodiscard]] bool closed() const { return closing_ && connections_.empty(); }
  // Notified of an incoming connection, a relay that has connected and the steps of closing.
  [[nodiscard]] const Notifier& changed() const { return changed_; }
  Transports& transports() { return transports_; }
  OwnAddresses& own_addresses() { return own_addresses_; }

 private:
  void on_packet(const TransportAddress& source, ByteView packet);
  void on_first_packet(const TransportAddress& source, ByteView packet);
  void on_relay_connected();
  void on_network_change();
  void on_gone(const ConnectionState& connection);

  ConnectionPtr add(std::unique_ptr<QuicSession> session, ConnectionState::Routes routes);
  [[nodiscard]] ConnectionState* find(const ConnectionTag& tag) const;
  bool settle(const FirstPacket& first);
  void reply(const FirstPacket& first, const std::optional<Bytes>& packet);

  EndpointOptions options_;
  TlsIdentity identity_;
  Doorkeeper doorkeeper_;
  Transports transports_;

  std::map<ConnectionTag, ConnectionPtr> connections_;
  // The tags that dialers made up before they knew ours.
  std::map<ConnectionTag, ConnectionState*> aliases_;
  std::deque<FirstPacket> incoming_;
  // The first packets that are queued or with the application, whose repeats are ignored.
  std::set<std::pair<ConnectionTag, TransportAddress>> undecided_;

  bool closing_ = false;
  Notifier changed_;
  // Last, because it uses connections.
  OwnAddresses own_addresses_;
};

}  // namespace velmorak::p2p
