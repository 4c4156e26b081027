#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "base/notifier.h"
#include "p2p/alarm.h"
#include "p2p/path/cipher.h"
#include "p2p/path/path_finder.h"
#include "p2p/quic/session.h"
#include "p2p/transport/transports.h"

namespace velmorak::p2p {

// Runs one connection: it feeds a QuicSession with packets and time, and sends what comes out the
// way that a PathFinder has chosen. It belongs to its endpoint's thread and never outlives it.
class ConnectionState {
 public:
  // Where the handshake is sent. It goes on over the first route that answers.
  struct Routes {
    std::vector<TransportAddress> addresses;
    std::vector<Transports::RelayLease> leases;
  };

  struct Callbacks {
    PathFinder::AddressSource own_addresses;
    // The connection has sent its last packet. This may destroy it.
    std::function<void(const ConnectionState&)> on_gone;
  };

  // What tasks wait on. All of them are notified when the connection fails or is closed.
  struct Signals {
    Notifier state;
    Notifier stream_readable;
    Notifier datagram_readable;
    Notifier writable;
  };

  ConnectionState(std::unique_ptr<QuicSession> session, Routes routes, Transports& transports,
                  Callbacks callbacks);

  void receive(const TransportAddress& source, ByteView packet);
  // Sends what there is to send on the event loop's next turn, so that it travels together.
  void send_soon();
  void note_network_change();

  // Delivers what was written to streams, for a moment at most, and then tells the peer.
  void close(std::uint64_t code);
  // For when there will be no next turn.
  void close_at_once();

  // Ends when the connection is established or has failed.
  Task<> handshake() const;
  [[nodiscard]] bool established() const { return paths_.has_value(); }
  // Why the application can no longer use it.
  [[nodiscard]] const std::optional<ConnectionError>& error() const { return error_; }
  // The route that the handshake has settled on.
  [[nodiscard]] const std::optional<TransportAddress>& first_route() const { return first_route_; }
  [[nodiscard]] const std::string& alpn() const { return alpn_; }
  [[nodiscard]] std::vector<Path> paths() const;

  [[nodiscard]] QuicSession& session() const { return *session_; }
  [[nodiscard]] const Signals& signals() const { return signals_; }

 private:
  void receive_path_packet(const TransportAddress& source, ByteView packet, Instant now);
  void establish(Instant now);
  void publish_news();
  void set_error(ConnectionError error);

  void run();
  void send_quic_packets(Instant now);
  void send_path_messages(Instant now);
  void send(ByteView packet);
  void repeat_last_packets();
  bool say_farewell(Instant now);
  [[nodiscard]] const TransportAddress* route() const;

  std::unique_ptr<QuicSession> session_;
  Routes routes_;
  Transports& transports_;
  Callbacks callbacks_;

  std::optional<TransportAddress> first_route_;
  std::optional<PathFinder> paths_;
  std::optional<PathCipher> path_cipher_;
  // The last packet of each of the last bursts.
  std::array<Bytes, 4> last_packets_;
  std::size_t bursts_ = 0;

  std::string alpn_;
  std::optional<ConnectionError> error_;
  Instant close_by_ = Instant::max();
  int farewells_sent_ = 0;
  Instant next_farewell_;

  Signals signals_;
  Alarm alarm_{[this] { run(); }};
};

}  // namespace velmorak::p2p
