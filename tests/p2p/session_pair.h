/*
 * Joins a QUIC client and server in memory, so that tests can run them on a simulated clock. The
 * constructor only delivers the client's first packet; run_for then exchanges packets and fires
 * timers, and has to be called for the handshake to go on. Clearing `joined` loses everything sent
 * from then on.
 */
#pragma once

#include "p2p/quic/session.h"
#include "support/endpoints.h"

namespace velmorak::test {

// Two QUIC sessions joined without a network, on a clock of their own.
struct SessionPair {
  SessionPair(const p2p::TlsIdentity& server_identity, const p2p::TlsIdentity& client_identity,
              const proto::EndpointId& dialed) {
    const std::string alpn = kTestAlpn;
    client = p2p::QuicSession::dial(client_identity, {}, dialed, alpn, now).value();
    p2p::PacketBuffer buffer;
    // The server is created from this packet and then also receives it, so `buffer` stays alive
    // until both are done.
    const auto first = p2p::Doorkeeper().read(SocketAddress{}, client->write(buffer, now), now);
    server = p2p::QuicSession::accept(server_identity, {}, {&alpn, 1}, first.value(), now).value();
    server->receive(first->bytes, now);
  }

  void run_for(Duration duration) {
    for (const Instant end = now + duration; now < end;) {
      while (pass(*server, *client) | pass(*client, *server)) now += 10us;
      // With nothing left to send, the clock jumps to the next timer or the end, and never
      // backwards if a timer is already due.
      now = std::max(now, std::min({server->expiry(), client->expiry(), end}));
    }
  }

  bool pass(p2p::QuicSession& from, p2p::QuicSession& to) {
    from.on_expiry(now);
    p2p::PacketBuffer buffer;
    const ByteView packet = from.write(buffer, now);
    if (joined && !packet.empty()) to.receive(packet, now);
    if (joined && !from.farewell().empty()) to.receive(from.farewell(), now);
    return !packet.empty();
  }

  Instant now{1h};
  bool joined = true;
  std::unique_ptr<p2p::QuicSession> server;
  std::unique_ptr<p2p::QuicSession> client;
};

}  // namespace velmorak::test
