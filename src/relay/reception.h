#pragma once

#include <map>
#include <memory>

#include "base/channel.h"
#include "base/runtime.h"
#include "p2p/relay/tls_stream.h"
#include "relay/arrival_gate.h"
#include "relay/limits.h"
#include "relay/seats.h"
#include "relay/turns.h"

namespace velmorak::relay {

// Accepts connections, turns away those beyond the limits, and runs their TLS handshakes, which
// strangers may ask for as often as they like, away from the forwarding. It hands each secured
// connection on to the thread that runs the io_context `forwarding`. It belongs to the thread of
// the runtime on which it was opened; destroying it closes the port and the connections that have
// not been handed on.
class Reception {
 public:
  struct Secured {
    // Its socket already belongs to `forwarding`.
    p2p::relay::TlsStream stream;
    Seats::Seat seat;
    // For the login: the handshake's time limit counts from the acceptance.
    Instant deadline;
  };

  struct Options {
    SocketAddress address;
    p2p::relay::TlsCredentials credentials;
    Limits limits;
    boost::asio::io_context& forwarding;
    Sender<Secured> secured;
  };

  static Result<std::unique_ptr<Reception>> open(Options options);

  // With the port that the system chose, if it was 0.
  [[nodiscard]] SocketAddress address() const { return options_.address; }
  // Counts every connection from its acceptance, on any thread.
  [[nodiscard]] Seats seats() const { return seats_; }

 private:
  // Throws what Asio throws.
  explicit Reception(Options options);

  Task<> accept_clients();
  void take_with_those_waiting(p2p::relay::TcpSocket socket, const IpAddress& from);
  void take(p2p::relay::TcpSocket socket, const IpAddress& from);
  Task<> serve(p2p::relay::TcpSocket socket, Seats::Seat seat, Instant deadline,
               std::uint64_t number);
  Task<Result<>> secure(p2p::relay::TcpSocket socket, Seats::Seat seat, Instant deadline);
  Task<Result<p2p::relay::TlsStream>> shake_hands(p2p::relay::TcpSocket socket, IpAddress source);
  Task<Result<bool>> step_in_turn(p2p::relay::TlsStream& stream, const IpAddress& source);
  void warn_rarely(std::string_view reason);

  Options options_;
  boost::asio::ip::tcp::acceptor acceptor_;
  Seats seats_;
  ArrivalGate arrivals_;
  // Before the handshakes, which take turns.
  Turns turns_;
  Instant next_warning_ = Instant::min();
  std::uint64_t last_handshake_ = 0;
  std::map<std::uint64_t, Job> handshakes_;
  Job accepting_;
};

}  // namespace velmorak::relay
