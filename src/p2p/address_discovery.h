#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/runtime.h"
#include "p2p/endpoint.h"

// Tells an endpoint how its socket looks from outside. It connects from that socket, and the server
// opens a stream, writes the address that the handshake has proved (p2p/path/message.h) and closes.

namespace velmorak::p2p {

inline constexpr std::string_view kDiscoveryAlpn = "velmorak-discovery/0";

Task<std::optional<SocketAddress>> read_observed_address(Connection connection);

// The side that runs beside a relay. It belongs to the thread of the Runtime on which it was bound,
// and stops when it is destroyed.
class AddressDiscoveryServer {
 public:
  // Succeeds when at least one of `addresses` can be bound.
  static Result<AddressDiscoveryServer> bind(std::vector<SocketAddress> addresses);

  [[nodiscard]] std::vector<SocketAddress> bound_sockets() const {
    return endpoint_.bound_sockets();
  }

 private:
  explicit AddressDiscoveryServer(Endpoint endpoint);

  Endpoint endpoint_;
  Job job_;
};

}  // namespace velmorak::p2p
