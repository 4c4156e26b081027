#include "host/net/acceptor.h"

#include "base/race.h"

namespace velmorak::host {
namespace {

// A connection that the gate has let in, before its handshake.
struct Arrival {
  p2p::Incoming incoming;
  IncomingSource source;
  Instant deadline;
  ConnectionGate::ArrivalPermits permits;
};

IncomingSource source_of(const p2p::TransportAddress& address) {
  if (const auto* direct = std::get_if<SocketAddress>(&address)) return direct->ip;
  return std::get<p2p::RelayedAddress>(address).peer;
}

// The permits that an authenticated peer holds until it is admitted, or nothing if it may not stay.
// Only a stranger takes `class_wide` along.
std::optional<std::vector<LimitPermit>> permits_after_handshake(ConnectionGate& gate,
                                                                const IncomingSource& source,
                                                                const proto::EndpointId& peer,
                                                                LimitPermit& class_wide) {
  // The gate counted the connection under the name that the relay gave it.
  const auto* named = std::get_if<proto::EndpointId>(&source);
  if (named && *named != peer) return std::nullopt;

  if (gate.is_approved(peer)) {
    if (!named) gate.remember_peer(std::get<IpAddress>(source), peer);
    return std::vector<LimitPermit>();
  }
  return gate.admit_stranger(source, peer, std::move(class_wide));
}

Task<std::optional<p2p::Connection>> handshake(p2p::Incoming incoming, Instant deadline,
                                               [[maybe_unused]] LimitPermit per_source) {
  auto accepted = co_await timeout_at(deadline, std::move(incoming).accept());
  if (!accepted || !*accepted) co_return std::nullopt;
  co_return **std::move(accepted);
}

Task<std::unique_ptr<PeerConnection>> set_up(ConnectionGate& gate, Arrival arrival) {
  const auto connection = co_await handshake(std::move(arrival.incoming), arrival.deadline,
                                             std::move(arrival.permits.per_source));
  if (!connection) co_return nullptr;

  auto permits = permits_after_handshake(gate, arrival.source, connection->remote_id(),
                                         arrival.permits.class_wide);
  if (permits) {
    AdmissionGuard guard(*connection, arrival.deadline, *std::move(permits));
    auto control = co_await connection->accept_bi();
    if (control) {
      co_return std::make_unique<PeerConnection>(*connection, arrival.source, *std::move(control),
                                                 std::move(guard));
    }
  }
  connection->close(kCloseRefused);
  co_return nullptr;
}

Task<> connection_task(ConnectionGate& gate, Arrival arrival, const ServePeer& serve) {
  auto peer = co_await set_up(gate, std::move(arrival));
  if (peer) co_await serve(std::move(peer));
}

}  // namespace

Task<> accept_incoming(p2p::Endpoint endpoint, ConnectionGate& gate, Duration handshake_timeout,
                       ServePeer serve) {
  JobSet connections;
  for (;;) {
    auto incoming = co_await endpoint.accept();
    if (!incoming) co_return;

    const IncomingSource source = source_of(incoming->remote_address());
    if (std::holds_alternative<IpAddress>(source) && !incoming->is_validated()) {
      // Anyone can forge a sender's address, so an address counts only once it has answered.
      std::move(*incoming).retry();
    } else if (auto permits = gate.admit_incoming(source)) {
      Arrival arrival{*std::move(incoming), source, Clock::now() + handshake_timeout,
                      *std::move(permits)};
      connections.spawn(connection_task(gate, std::move(arrival), serve));
    } else {
      std::move(*incoming).refuse();
    }
  }
}

}  // namespace velmorak::host
