#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "base/runtime.h"
#include "p2p/transport/transports.h"

namespace velmorak::p2p {

// Where an endpoint may be reached directly: at the machine's own addresses, and at those that its
// home relay sees. It looks only when asked, so an idle endpoint costs the relay nothing. It
// belongs to its endpoint's thread.
class OwnAddresses {
 public:
  struct Callbacks {
    // Asks a discovery server where our packets come from.
    std::function<Task<std::optional<SocketAddress>>(SocketAddress server)> discover;
    // A discovery has found an address that is new.
    std::function<void()> on_change;
  };

  OwnAddresses(Transports& transports, Callbacks callbacks)
      : transports_(transports), callbacks_(std::move(callbacks)) {}

  // What is known now, the outside view first. If that is old, a discovery is started as well.
  std::vector<SocketAddress> fresh();
  // Starts one for each address family, if there is a home relay.
  void discover();

 private:
  struct Family {
    std::optional<SocketAddress> observed;
    Job discovery;
  };

  Task<> run_discovery(Family& family, SocketAddress server);

  Transports& transports_;
  Callbacks callbacks_;
  std::vector<SocketAddress> local_;
  Instant local_valid_until_;
  Instant observed_valid_until_;
  std::array<Family, 2> families_;
};

}  // namespace velmorak::p2p
