#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "base/clock.h"
#include "base/ip_address.h"

namespace velmorak::relay {

// Rations new connections from each address, since each costs a TLS handshake: a burst, and then a
// steady rate. A refused connection costs its address nothing.
//
// Each address has a bucket of `burst` tokens that refills at `per_second`. The gate keeps the time
// at which a bucket is full again, and forgets an address once that has passed. The addresses are
// chosen by strangers, so it remembers at most `most_remembered`. Beyond that it forgets one that
// has not come for the longest, of the network (an IPv4 address, an IPv6 /48) that has the most
// addresses remembered. So a newcomer keeps its limit; a stranger with a /48's many /64s pushes
// out only his own; and to make it forget another's, a stranger needs as many addresses, of as
// many networks, as it remembers, each of which has come since that one last did.
//
// Not thread-safe.
class ArrivalGate {
 public:
  // A few hundred bytes each. More than a relay has clients, so that only a stranger with that
  // many addresses can make it forget.
  static constexpr std::size_t kMostRemembered = 16'384;

  // `per_second` must be positive.
  ArrivalGate(std::size_t burst, double per_second, std::size_t most_remembered = kMostRemembered);

  // Whether a connection from `source` may come in at `now`. If so, it takes a token.
  [[nodiscard]] bool admit(const IpAddress& source, Instant now);

  [[nodiscard]] std::size_t remembered() const { return addresses_.size(); }

 private:
  struct Address {
    Instant full_at;
    // When it last came in, as a count of the arrivals let in.
    std::uint64_t came;
  };
  // Its addresses by when they last came in.
  using Network = std::set<std::pair<std::uint64_t, IpAddress>>;

  void forget_full(Instant now);
  // By value: callers name it by a key that this erases.
  void forget(IpAddress source);
  void rank(const IpAddress& network, const Network& addresses);
  void unrank(const IpAddress& network, const Network& addresses);

  // What each token takes to come back.
  const Duration interval_;
  // How far a bucket's refill may lie ahead: all tokens spent.
  const Duration deepest_;
  const std::size_t most_remembered_;
  std::uint64_t arrivals_ = 0;
  // Trees, because strangers choose the keys.
  std::map<IpAddress, Address> addresses_;
  std::set<std::pair<Instant, IpAddress>> by_refill_;
  std::map<IpAddress, Network> networks_;
  // The first is forgotten from first: the most addresses, then the one that came the longest ago.
  std::set<std::tuple<std::size_t, std::uint64_t, IpAddress>> to_forget_;
};

}  // namespace velmorak::relay
