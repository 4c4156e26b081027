#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <utility>

#include "base/clock.h"
#include "base/ip_address.h"

namespace velmorak::relay {

// Rations new connections from each address, since each costs a TLS handshake: a burst, and then a
// steady rate. A refused connection costs its address nothing.
//
// Each address has a bucket of `burst` tokens that refills at `per_second`. The gate keeps the time
// at which a bucket is full again, and forgets an address once that has passed. The addresses are
// chosen by strangers, so it remembers at most `most_remembered`: beyond that it forgets the one
// nearest to full again, which forgives the least. A full table therefore turns nobody away; it
// only lets through more from whoever would have had the least to wait.
//
// Not thread-safe.
class ArrivalGate {
 public:
  // Each about a hundred bytes. More than a relay has clients, so that only a stranger with
  // that many addresses, each used up, can make it forget.
  static constexpr std::size_t kMostRemembered = 16'384;

  // `per_second` must be positive.
  ArrivalGate(std::size_t burst, double per_second, std::size_t most_remembered = kMostRemembered);

  // Whether a connection from `source` may come in at `now`. If so, it takes a token.
  [[nodiscard]] bool admit(const IpAddress& source, Instant now);

  [[nodiscard]] std::size_t remembered() const { return full_at_.size(); }

 private:
  void forget_full(Instant now);

  // What each token takes to come back.
  const Duration interval_;
  // How far a bucket's refill may lie ahead: all tokens spent.
  const Duration deepest_;
  const std::size_t most_remembered_;
  // Trees, because strangers choose the keys; the second is ordered by when each is full again.
  std::map<IpAddress, Instant> full_at_;
  std::set<std::pair<Instant, IpAddress>> by_refill_;
};

}  // namespace velmorak::relay
