#include "p2p/relay/tls_stream.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>

#include "p2p/relay/completion.h"

namespace velmorak::p2p::relay {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;

constexpr const char* kPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3";
// The channel binding of RFC 9266.
constexpr std::string_view kBindingLabel = "EXPORTER-Channel-Binding";

// Boost's categories are never destroyed through their base, which the compiler cannot know.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
struct TlsCategory final : boost::system::error_category {
  const char* name() const noexcept override { return "tls"; }
  std::string message(int status) const override { return gnutls_strerror(status); }
};
#pragma GCC diagnostic pop

const TlsCategory kTlsCategory;

// Closing the socket ends an operation that the task gave up on, and the operation then lets go of
// the stream.
struct CloseWhenDone {
  ~CloseWhenDone() { stream.close(); }
  TlsStream& stream;
};

}  // namespace

TlsStream::TlsStream(TcpSocket socket, TlsCredentials credentials)
    : socket_(std::move(socket)), credentials_(std::move(credentials)) {}

// GnuTLS finds the stream through its transport pointer.
TlsStream::TlsStream(TlsStream&& other) noexcept
    : socket_(std::move(other.socket_)),
      credentials_(std::move(other.credentials_)),
      session_(std::move(other.session_)),
      record_(std::move(other.record_)),
      handshake_allowance_(other.handshake_allowance_),
      socket_error_(other.socket_error_),
      read_turns_(std::move(other.read_turns_)),
      read_credit_(other.read_credit_) {
  if (session_) gnutls_transport_set_ptr(session(), this);
}

Task<Result<TlsStream>> TlsStream::handshake(Role role, TcpSocket socket,
                                             TlsCredentials credentials, std::string host) {
  const auto stream = std::make_shared<TlsStream>(std::move(socket), std::move(credentials));
  const CloseWhenDone closing{*stream};
  const Completion shaken(stream);
  stream->async_handshake(role, host, shaken.handler());
  const Result<> result = co_await shaken.wait();
  if (!result) co_return fail("TLS handshake: {}", result.error());
  co_return std::move(*stream);
}

Result<> TlsStream::move_to(asio::io_context& io) {
  if (&socket_.get_executor().context() == &io) return {};
  auto moved = move_socket(socket_, io);
  if (!moved) return std::unexpected(moved.error());
  socket_ = *std::move(moved);
  return {};
}

void TlsStream::async_handshake(Role role, std::string_view host, Handler handler) {
  if (const int status = prepare(role, host); status < 0) {
    return finish(status, std::move(handler));
  }
  drive([this] { return shake(); }, std::move(handler));
}

Result<> TlsStream::start_handshake(Role role, std::string_view host) {
  const int status = prepare(role, host);
  if (status < 0) return fail("{}", error_of(status).message());
  return {};
}

Result<bool> TlsStream::handshake_step() {
  const int status = shake();
  if (status == GNUTLS_E_AGAIN) return false;
  if (status < 0) return fail("{}", error_of(status).message());
  return true;
}

Task<Result<>> TlsStream::ready() {
  const bool writing = gnutls_record_get_direction(session()) == 1;
  // The socket's end, even by the stream's destruction, ends the wait.
  const Completion waited(nullptr);
  socket_.async_wait(writing ? TcpSocket::wait_write : TcpSocket::wait_read, waited.handler());
  const Result<> result = co_await waited.wait();
  co_return result;
}

void TlsStream::close() {
  if (waiting_read_) {
    asio::post(get_executor(), [handler = std::exchange(waiting_read_, nullptr)]() mutable {
      handler(asio::error::operation_aborted, 0);
    });
  }
  // Leaves the order at once: whoever hands out the turns may be gone by the time the operations
  // that this aborts let go of the stream.
  read_turns_.reset();
  error_code ignored;
  socket_.close(ignored);
}

Result<SessionBinding> TlsStream::binding() const {
  SessionBinding binding;
  const int status = gnutls_prf_rfc5705(session(), kBindingLabel.size(), kBindingLabel.data(), 0,
                                        nullptr, binding.size(), reinterpret_cast<char*>(&binding));
  if (status < 0) return fail("{}", gnutls_strerror(status));
  return binding;
}

ssize_t TlsStream::pull(void* stream, void* data, std::size_t size) {
  auto& self = *static_cast<TlsStream*>(stream);
  error_code error;
  if (self.handshake_allowance_ == 0) return self.transferred(0, asio::error::message_size);
  const std::size_t allowed = std::min(size, self.handshake_allowance_);
  const std::size_t read = self.socket_.read_some(asio::buffer(data, allowed), error);
  if (self.handshake_allowance_ != SIZE_MAX) self.handshake_allowance_ -= read;
  // What the reads cost is what they decrypt: a record padded to its largest size costs as much
  // whatever it holds.
  self.read_credit_ -= static_cast<std::ptrdiff_t>(read);
  return self.transferred(read, error);
}

ssize_t TlsStream::push(void* stream, const void* data, std::size_t size) {
  auto& self = *static_cast<TlsStream*>(stream);
  error_code error;
  const std::size_t written = self.socket_.write_some(asio::buffer(data, size), error);
  return self.transferred(written, error);
}

ssize_t TlsStream::transferred(std::size_t size, error_code error) {
  if (!error) return static_cast<ssize_t>(size);
  const bool must_wait = error == asio::error::would_block;
  if (!must_wait) socket_error_ = error;
  gnutls_transport_set_errno(session(), must_wait ? EAGAIN : EIO);
  return -1;
}

int TlsStream::prepare(Role role, std::string_view host) {
  socket_.set_option(asio::ip::tcp::no_delay(true), socket_error_);
  if (!socket_error_) socket_.non_blocking(true, socket_error_);
  if (socket_error_) return GNUTLS_E_PUSH_ERROR;
  limit_unsent_data(socket_);
  if (role == Role::Server) handshake_allowance_ = kMostReadInHandshake;
  return start_session(role, host);
}

int TlsStream::shake() {
  const int status = gnutls_handshake(session());
  if (status >= 0) handshake_allowance_ = SIZE_MAX;
  return status;
}

int TlsStream::start_session(Role role, std::string_view host) {
  gnutls_session_t raw = nullptr;
  const unsigned side = role == Role::Client ? GNUTLS_CLIENT : GNUTLS_SERVER;
  int status = gnutls_init(&raw, side | GNUTLS_NONBLOCK | GNUTLS_NO_TICKETS);
  if (status < 0) return status;
  session_.reset(raw);

  gnutls_transport_set_ptr(raw, this);
  gnutls_transport_set_pull_function(raw, pull);
  gnutls_transport_set_push_function(raw, push);
  gnutls_handshake_set_timeout(raw, 0);
  status = gnutls_priority_set_direct(raw, kPriorities, nullptr);
  if (status >= 0) status = gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials_.get());
  // An address is not allowed as a server name.
  if (status >= 0 && !host.empty() && !IpAddress::parse(host)) {
    status = gnutls_server_name_set(raw, GNUTLS_NAME_DNS, host.data(), host.size());
  }
  return status;
}

void TlsStream::receive(asio::mutable_buffer buffer, Handler handler) {
  if (buffer.size() == 0) return finish(0, std::move(handler));
  if (read_turns_) return receive_in_turn(buffer, std::move(handler));
  drive([this, buffer] { return receive_record(buffer); }, std::move(handler));
}

// A call waits for its turn unless the turn that it had goes on, and also after the socket was
// found ready, since a client may send without end and be ready each time.
void TlsStream::receive_in_turn(asio::mutable_buffer buffer, Handler handler) {
  // Closed after the socket was found ready: the turns may be gone.
  if (!read_turns_) {
    socket_error_ = asio::error::operation_aborted;
    return finish(GNUTLS_E_PULL_ERROR, std::move(handler));
  }
  if (read_credit_ > 0) return receive_on_credit(buffer, std::move(handler));
  waiting_read_ = std::move(handler);
  read_turns_->wait([this, buffer] {
    read_credit_ += static_cast<std::ptrdiff_t>(kLargestRecord);
    Handler turned = std::exchange(waiting_read_, nullptr);
    // A turn that pays for what was read before reads nothing.
    if (read_credit_ <= 0) return receive_in_turn(buffer, std::move(turned));
    receive_on_credit(buffer, std::move(turned));
  });
}

// The turn ends with the credit, or when the reads must wait for the client: what was left of it
// is gone then, but not what they owe.
void TlsStream::receive_on_credit(asio::mutable_buffer buffer, Handler handler) {
  const ssize_t status = receive_record(buffer);
  if (status != GNUTLS_E_AGAIN) return finish(status, std::move(handler));
  read_credit_ = std::min<std::ptrdiff_t>(read_credit_, 0);
  wait_for_socket([this, buffer, handler = std::move(handler)](error_code error) mutable {
    if (error) return handler(error, 0);
    receive_in_turn(buffer, std::move(handler));
  });
}

ssize_t TlsStream::receive_record(asio::mutable_buffer buffer) {
  const ssize_t status = gnutls_record_recv(session(), buffer.data(), buffer.size());
  if (status == 0) socket_error_ = asio::error::eof;
  return status == 0 ? GNUTLS_E_PULL_ERROR : status;
}

// Once GnuTLS must wait, it holds the record, encrypted, and is called again without it: our copy
// would be a second one for each client that stops reading.
void TlsStream::send_record(Handler handler) {
  drive(
      [this] {
        const ssize_t status = gnutls_record_send(
            session(), record_.empty() ? nullptr : record_.data(), record_.size());
        if (status == GNUTLS_E_AGAIN) record_ = Bytes();
        return status;
      },
      std::move(handler));
}

// Repeats a GnuTLS call, each time the socket is ready for it, until it has an outcome.
template <class Step>
void TlsStream::drive(Step step, Handler handler) {
  const ssize_t status = step();
  if (status != GNUTLS_E_AGAIN) return finish(status, std::move(handler));
  wait_for_socket([this, step, handler = std::move(handler)](error_code error) mutable {
    if (error) return handler(error, 0);
    drive(step, std::move(handler));
  });
}

// For what GnuTLS waits for, which is not always what its caller does.
template <class Then>
void TlsStream::wait_for_socket(Then then) {
  const bool writing = gnutls_record_get_direction(session()) == 1;
  socket_.async_wait(writing ? TcpSocket::wait_write : TcpSocket::wait_read, std::move(then));
}

// Going through the event loop also keeps one busy connection from starving the others.
void TlsStream::finish(ssize_t status, Handler handler) {
  error_code error;
  if (status < 0) error = error_of(status);
  const std::size_t size = status < 0 ? 0 : static_cast<std::size_t>(status);
  asio::post(get_executor(),
             [error, size, handler = std::move(handler)]() mutable { handler(error, size); });
}

error_code TlsStream::error_of(ssize_t status) const {
  return socket_error_ ? socket_error_ : error_code(static_cast<int>(status), kTlsCategory);
}

}  // namespace velmorak::p2p::relay
