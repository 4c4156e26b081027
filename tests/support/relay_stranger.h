#pragma once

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

  // From one of the machine's own addresses, such as 127.0.0.2.
  Stranger(Target target, const IpAddress& from) : target_(std::move(target)) {
    tcp_.emplace(runtime_.call([&] {
      namespace asio = boost::asio;
      asio::ip::tcp::socket socket(current_io_context());
      socket.open(from.is_v6() ? asio::ip::tcp::v6() : asio::ip::tcp::v4());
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
