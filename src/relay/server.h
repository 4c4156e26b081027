#pragma once

#include <memory>

#include "base/ip_address.h"
#include "p2p/relay/tls_credentials.h"
#include "relay/limits.h"

namespace velmorak::relay {

// A running relay. It belongs to the thread of the Runtime on which it was started, where it
// forwards, and runs the TLS handshakes on a thread of its own. Destroying it closes the port and
// every connection.
class Server {
 public:
  struct Options {
    // [::] also takes IPv4.
    SocketAddress address;
    p2p::relay::TlsCredentials credentials;
    Limits limits;
  };

  static Result<Server> start(Options options);

  Server(Server&&) noexcept;
  ~Server();

  // With the port that the system chose, if it was 0.
  [[nodiscard]] SocketAddress address() const;
  // What the packets that wait cost in memory now.
  [[nodiscard]] std::size_t queued_bytes() const;
  // Every connection, also those still in their TLS handshake; any thread may ask.
  [[nodiscard]] std::size_t connections() const;

 private:
  class Listener;

  explicit Server(std::unique_ptr<Listener> listener);

  std::unique_ptr<Listener> listener_;
};

}  // namespace velmorak::relay
