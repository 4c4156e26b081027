#pragma once

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <boost/asio/write.hpp>

#include "base/asio_address.h"
#include "base/race.h"
#include "base/runtime.h"
#include "p2p/relay/gnutls_handles.h"
#include "p2p/relay/web_socket.h"
#include "support/test_relay.h"
#include "support/wait.h"

namespace velmorak::test {

// As many copies of `frame` as one message holds.
inline Bytes full_message(const p2p::relay::Frame& frame) {
  const Bytes one = p2p::relay::encode(frame);
  Bytes message;
  while (message.size() + one.size() <= p2p::relay::kLargestMessage) append(message, one);
  return message;
}

// The first flight of a TLS 1.3 client, as a stranger would record it once and replay it: each copy
// makes the relay do a key exchange and sign. It asks for `server_name` when there is one.
inline Bytes record_client_hello(const std::string& server_name = "") {
  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_session_t session = nullptr;
  gnutls_certificate_allocate_credentials(&credentials);
  gnutls_init(&session, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
  gnutls_priority_set_direct(session, "NORMAL:-VERS-ALL:+VERS-TLS1.3", nullptr);
  gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
  if (!server_name.empty()) {
    gnutls_server_name_set(session, GNUTLS_NAME_DNS, server_name.data(), server_name.size());
  }
  Bytes hello;
  gnutls_transport_set_ptr(session, &hello);
  gnutls_transport_set_push_function(session, [](void* out, const void* data, std::size_t size) {
    append(*static_cast<Bytes*>(out), {static_cast<const std::uint8_t*>(data), size});
    return static_cast<ssize_t>(size);
  });
  gnutls_transport_set_pull_function(session, [](void*, void*, std::size_t) -> ssize_t {
    errno = EAGAIN;
    return -1;
  });
  gnutls_handshake(session);
  gnutls_deinit(session);
  gnutls_certificate_free_credentials(credentials);
  return hello;
}

// A client that says whatever the test likes, step by step.
class Stranger {
 public:
  // A relay, in-process or not.
  struct Target {
    SocketAddress address;
    std::string url;
    std::string authority_pem;
  };

  explicit Stranger(const TestRelay& relay) : Stranger(target_of(relay)) {}
  Stranger(const TestRelay& relay, const IpAddress& from) : Stranger(target_of(relay), from) {}

  explicit Stranger(Target target) : target_(std::move(target)) {
    tcp_.emplace(wait(p2p::relay::connect_tcp({target_.address.ip}, target_.address.port)).value());
    tcp_->non_blocking(true);
  }

  // From one of the machine's own addresses, such as 127.0.0.2, or from an IPv6 address that a
  // local route gives the machine.
  Stranger(Target target, const IpAddress& from) : target_(std::move(target)) {
    tcp_.emplace(runtime_.call([&] {
      namespace asio = boost::asio;
      using FreeBind = asio::detail::socket_option::boolean<IPPROTO_IP, IP_FREEBIND>;
      asio::ip::tcp::socket socket(current_io_context());
      socket.open(from.is_v6() ? asio::ip::tcp::v6() : asio::ip::tcp::v4());
      if (from.is_v6()) socket.set_option(FreeBind(true));
      socket.bind({to_asio(from), 0});
      // On loopback the answer is immediate.
      socket.connect({to_asio(target_.address.ip), target_.address.port});
      return socket;
    }));
    tcp_->non_blocking(true);
  }

  ~Stranger() {
    runtime_.call([this] {
      tcp_.reset();
      socket_.reset();
    });
  }

  void send_without_tls(std::string_view text) {
    boost::asio::write(*tcp_, boost::asio::buffer(text));
  }

  p2p::relay::Challenge upgrade() {
    const Url url = Url::parse(target_.url).value();
    socket_.emplace(
        wait(p2p::relay::WebSocket::connect(*std::move(tcp_), url, target_.authority_pem)).value());
    return wait(socket_->expect<p2p::relay::Challenge>()).value();
  }

  const p2p::relay::SessionBinding& binding() const { return socket_->binding(); }

  // Speaks HTTP over TLS with GnuTLS alone, and returns the answer up to the end of its header.
  std::string ask_over_tls(std::string_view request) {
    constexpr int kPatienceMs = std::chrono::milliseconds(kPatience).count();
    const auto credentials = p2p::relay::TlsCredentials::for_client().value();
    gnutls_session_t raw = nullptr;
    gnutls_init(&raw, GNUTLS_CLIENT);
    const p2p::relay::GnutlsHandle<gnutls_session_t, gnutls_deinit> session(raw);
    gnutls_set_default_priority(raw);
    gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, credentials.get());
    tcp_->non_blocking(false);
    gnutls_transport_set_int(raw, tcp_->native_handle());
    gnutls_handshake_set_timeout(raw, kPatienceMs);
    gnutls_record_set_timeout(raw, kPatienceMs);
    int status = 0;
    do {
      status = gnutls_handshake(raw);
    } while (status < 0 && gnutls_error_is_fatal(status) == 0);
    if (status < 0) throw std::runtime_error(gnutls_strerror(status));
    if (gnutls_record_send(raw, request.data(), request.size()) < 0) return "";

    std::string answer;
    std::array<char, 1024> chunk;
    while (!answer.contains("\r\n\r\n")) {
      const ssize_t read = gnutls_record_recv(raw, chunk.data(), chunk.size());
      if (read <= 0) break;
      answer.append(chunk.data(), static_cast<std::size_t>(read));
    }
    return answer;
  }

  void log_in(const p2p::SecretKey& key) {
    const p2p::relay::Challenge challenge = upgrade();
    send(p2p::relay::encode(p2p::relay::Login::sign(key, challenge, binding())));
    wait(socket_->expect<p2p::relay::Welcome>()).value();
  }

  // A write may fail because the relay has hung up already.
  void send(Bytes message) { (void)wait(socket_->write(std::move(message))); }
  Result<std::vector<p2p::relay::Frame>> read() { return wait(socket_->read()); }

  // Whether all that was sent has reached the relay's machine, which acknowledged it.
  bool is_delivered() {
    int unacknowledged = 0;
    return ioctl(tcp_->native_handle(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
  }

  // Whether the relay says anything, over TLS or not, before it hangs up.
  bool hears_back() {
    std::size_t heard = 0;
    return wait_until([&] {
             std::array<char, 64> some;
             boost::system::error_code error;
             heard = tcp_->read_some(boost::asio::buffer(some), error);
             return heard > 0 || (error && error != boost::asio::error::would_block);
           }) &&
           heard > 0;
  }

  bool is_hung_up_on() {
    if (socket_) return !read();
    return wait_until([this] {
      std::array<char, 64> ignored;
      boost::system::error_code error;
      tcp_->read_some(boost::asio::buffer(ignored), error);
      return error && error != boost::asio::error::would_block;
    });
  }

 private:
  static Target target_of(const TestRelay& relay) {
    return {relay.address(), relay.url().text, relay.authority_pem()};
  }

  template <class T>
  T wait(Task<T> task) {
    return runtime_.block_on(timeout(kPatience, std::move(task))).value();
  }

  const Target target_;
  Runtime runtime_;
  std::optional<p2p::relay::TcpSocket> tcp_;
  std::optional<p2p::relay::WebSocket> socket_;
};

}  // namespace velmorak::test
