#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/task.h"
#include "p2p/relay/frame.h"
#include "p2p/relay/gnutls_handles.h"
#include "p2p/relay/tcp.h"
#include "p2p/relay/tls_credentials.h"
#include "p2p/relay/turn_taker.h"

namespace velmorak::p2p::relay {

// TLS 1.3 by GnuTLS on a TCP socket, as an Asio stream. It does not judge the peer's certificate.
// One read and one write may be under way at a time, and the stream must outlive them. It belongs
// to the thread that runs its socket's io_context.
class TlsStream {
 public:
  enum class Role { Client, Server };
  using Handler = std::move_only_function<void(boost::system::error_code, std::size_t)>;
  using executor_type = TcpSocket::executor_type;

  TlsStream(TcpSocket socket, TlsCredentials credentials);
  // Only while nothing is under way.
  TlsStream(TlsStream&& other) noexcept;
  TlsStream& operator=(TlsStream&&) = delete;

  // A client tells the server which `host` it wants.
  void async_handshake(Role role, std::string_view host, Handler handler);
  // The same on the current runtime, as a task. Cancelling it closes the socket.
  static Task<Result<TlsStream>> handshake(Role role, TcpSocket socket, TlsCredentials credentials,
                                           std::string host);

  // The handshake a step at a time, for a server that takes its clients' steps in turn. A step is
  // one call of GnuTLS, which does what it can with what has arrived: true once the handshake is
  // done, false when the next step must wait for `ready`.
  Result<> start_handshake(Role role, std::string_view host);
  Result<bool> handshake_step();
  Task<Result<>> ready();

  // Moves the socket onto the io_context `io`, and with it the stream, which can then be handed to
  // the thread that runs `io`. Only while nothing is under way; a failure leaves it good for
  // nothing but destroying.
  Result<> move_to(boost::asio::io_context& io);

  template <class Buffers>
  void async_read_some(const Buffers& buffers, Handler handler) {
    boost::asio::mutable_buffer first;
    for (auto at = boost::asio::buffer_sequence_begin(buffers);
         at != boost::asio::buffer_sequence_end(buffers) && first.size() == 0; ++at) {
      first = *at;
    }
    receive(first, std::move(handler));
  }

  // Joins the buffers, so that a WebSocket header does not travel in a record of its own.
  template <class Buffers>
  void async_write_some(const Buffers& buffers, Handler handler) {
    record_.resize(std::min(boost::asio::buffer_size(buffers), kLargestRecord));
    boost::asio::buffer_copy(boost::asio::buffer(record_), buffers);
    send_record(std::move(handler));
  }

  // From then on reads take turns, so that a server's clients are read in an order that it chooses
  // rather than in the order they became ready. A turn reads as much as the largest record, counted
  // as it came, encrypted, in as many calls as the reader makes while it finds data waiting, so
  // that a sender of small records gets as many bytes through as one of large records. Only while
  // nothing is under way.
  void take_reads_in_turn(std::unique_ptr<TurnTaker> turns) { read_turns_ = std::move(turns); }
  // Counts what the reader's work on what it read costs beyond its bytes, as so many bytes more,
  // against the turns: reads that cost more than a turn wait for as many as they cost.
  void charge_reads(std::size_t bytes) { read_credit_ -= static_cast<std::ptrdiff_t>(bytes); }

  // Ends the operations that are under way, and a read that waits for its turn; reads take no
  // more turns.
  void close();

  executor_type get_executor() { return socket_.get_executor(); }
  [[nodiscard]] gnutls_session_t session() const { return session_.get(); }
  [[nodiscard]] Result<SessionBinding> binding() const;

 private:
  static constexpr std::size_t kLargestRecord = 16384;
  // What a server reads before its handshake is done, ClientHellos and all. GnuTLS would hold a
  // handshake message of any length that its header claims, up to 16 MiB, for anyone who asks.
  // The client's flight is one ClientHello, two after a HelloRetryRequest, and its Finished. A
  // ClientHello with post-quantum key shares runs to 2 KB in browsers, and one that offers
  // several of them, a padding extension and a ticket to some 5 KB: this is room for two of those
  // and more than one record of the largest size.
  static constexpr std::size_t kMostReadInHandshake = 20 << 10;

  static ssize_t pull(void* stream, void* data, std::size_t size);
  static ssize_t push(void* stream, const void* data, std::size_t size);
  ssize_t transferred(std::size_t size, boost::system::error_code error);

  int prepare(Role role, std::string_view host);
  int start_session(Role role, std::string_view host);
  // A step of the handshake, which lifts the allowance once it is done.
  int shake();
  boost::system::error_code error_of(ssize_t status) const;
  void receive(boost::asio::mutable_buffer buffer, Handler handler);
  void receive_in_turn(boost::asio::mutable_buffer buffer, Handler handler);
  void receive_on_credit(boost::asio::mutable_buffer buffer, Handler handler);
  ssize_t receive_record(boost::asio::mutable_buffer buffer);
  template <class Then>
  void wait_for_socket(Then then);
  void send_record(Handler handler);
  template <class Step>
  void drive(Step step, Handler handler);
  void finish(ssize_t status, Handler handler);

  TcpSocket socket_;
  TlsCredentials credentials_;
  GnutlsHandle<gnutls_session_t, gnutls_deinit> session_;
  Bytes record_;
  // Counts down while a server shakes hands; a client trusts its server with more.
  std::size_t handshake_allowance_ = SIZE_MAX;
  // GnuTLS would only tell that the transport failed, not how.
  boost::system::error_code socket_error_;
  std::unique_ptr<TurnTaker> read_turns_;
  // What is left of the turn that the reads have: they go on without waiting for the next. Below
  // nought, what they owe.
  std::ptrdiff_t read_credit_ = 0;
  // The read that waits for its turn.
  Handler waiting_read_;
};

}  // namespace velmorak::p2p::relay
