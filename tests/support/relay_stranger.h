#pragma once

#include <boost/asio/write.hpp>

#include "base/asio_address.h"
#include "base/race.h"
#include "base/runtime.h"
#include "p2p/relay/web_socket.h"
#include "support/test_relay.h"
#include "support/wait.h"

namespace velmorak::test {

// A client that says whatever the test likes, step by step.
class Stranger {
 public:
  // A relay, in-process or not.
  struct Target {
    SocketAddress address;
    std::string url;
    std::string authority_pem;
  };

  explicit Stranger(const TestRelay& relay)
      : Stranger(Target{relay.address(), relay.url().text, relay.authority_pem()}) {}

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
