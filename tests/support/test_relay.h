#pragma once

#include <functional>
#include <optional>

#include "base/channel.h"
#include "base/runtime.h"
#include "proto/endpoint_addr.h"
#include "relay/server.h"
#include "support/test_authority.h"

namespace velmorak::test {

struct TestRelayOptions {
  SocketAddress address{IpAddress::v4({127, 0, 0, 1}), 0};
  // The certificate is also made out to `address`.
  CertificateRequest certificate;
  relay::Limits limits;
  // Sees the relay's credentials before each start, to change how GnuTLS uses them.
  std::function<void(const p2p::relay::TlsCredentials&)> adjust_credentials;
};

// A real relay with an authority of its own, on a thread of the test. It lives in the network
// namespace in which it was constructed.
class TestRelay {
 public:
  explicit TestRelay(TestRelayOptions options = {});
  ~TestRelay() { stop(); }

  const SocketAddress& address() const { return options_.address; }
  proto::RelayUrl url() const;
  const std::string& authority_pem() const { return authority_.pem(); }

  // What the packets that wait in the relay cost in memory.
  std::size_t queued_bytes() {
    return runtime_.call([this] { return server_->queued_bytes(); });
  }

  void stop();
  // Starts it again, on the same port.
  void start();

  // While the result lives, the relay's connections stay open but nothing moves.
  [[nodiscard]] Sender<bool> stall();

 private:
  TestRelayOptions options_;
  TestAuthority authority_;
  Runtime runtime_{"relay"};
  std::optional<relay::Server> server_;
};

}  // namespace velmorak::test
