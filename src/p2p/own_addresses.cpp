#include "p2p/own_addresses.h"

#include <algorithm>

#include "base/log.h"
#include "base/race.h"

namespace velmorak::p2p {

namespace {

constexpr Logger kLog{"velmorak_p2p::addresses"};

// Listing the adapters can take milliseconds, and a peer must not be able to keep us at it.
constexpr Duration kLocalLifetime = 1s;
// A NAT may forget an unused mapping after as little as 20 s.
constexpr Duration kObservedLifetime = 15s;
constexpr Duration kDiscoveryLimit = 3s;

}  // namespace

std::vector<SocketAddress> OwnAddresses::fresh() {
  const Instant now = Clock::now();
  if (now >= local_valid_until_) {
    const auto before = std::exchange(local_, transports_.local_addresses());
    local_valid_until_ = now + kLocalLifetime;
    if (!before.empty() && before != local_) {
      transports_.check_relays();
      observed_valid_until_ = now;
    }
  }
  if (now >= observed_valid_until_) discover();

  std::vector<SocketAddress> addresses = local_;
  for (const Family& family : families_) {
    if (family.observed && std::ranges::count(addresses, *family.observed) == 0) {
      addresses.insert(addresses.begin(), *family.observed);
    }
  }
  return addresses;
}

void OwnAddresses::discover() {
  for (const SocketAddress& server : transports_.discovery_servers()) {
    Family& family = families_[server.ip.is_v6()];
    if (family.discovery.running() || !transports_.can_reach(server)) continue;
    family.discovery = spawn(run_discovery(family, server));
    observed_valid_until_ = Clock::now() + kObservedLifetime;
  }
}

Task<> OwnAddresses::run_discovery(Family& family, SocketAddress server) {
  const auto answer = co_await timeout(kDiscoveryLimit, callbacks_.discover(server));
  const std::optional<SocketAddress> observed = answer.value_or(std::nullopt);
  if (std::exchange(family.observed, observed) == observed || !observed) co_return;
  kLog.debug("seen from outside", field("address", *observed));
  callbacks_.on_change();
}

}  // namespace velmorak::p2p
