#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>

#include "base/ip_address.h"

namespace velmorak::relay {

// The order in which waiting handshakes take their steps. A stranger's addresses are free, so they
// get no more turns than one network has: the networks take turns (an IPv4 address, an IPv6 /48),
// then the sources within each (an IPv6 /64), and each source's handshakes go in the order they
// came. Whoever shares a /48 with a stranger, a carrier's phones say, shares its turns by /64, and
// waits no longer than the stranger's own handshakes do.
//
// Not thread-safe.
class TurnOrder {
 public:
  using Ticket = std::uint64_t;

  // `source` is an IPv4 address or an IPv6 /64, as the connection counts are kept.
  [[nodiscard]] Ticket join(const IpAddress& source);
  // Of a ticket that still waits.
  void leave(Ticket ticket);
  // Takes the ticket whose turn it is.
  [[nodiscard]] std::optional<Ticket> next();

  [[nodiscard]] bool empty() const { return sources_.empty(); }

 private:
  // The front takes the next turn and then goes to the back. Trees, because strangers choose the
  // keys.
  template <class Member>
  struct Ring {
    struct Place {
      Member member;
      std::list<IpAddress>::iterator turn;
    };

    Member& at(const IpAddress& key);
    void erase(const IpAddress& key);
    // The front's key, now at the back.
    const IpAddress& rotate();

    std::map<IpAddress, Place> places;
    std::list<IpAddress> turns;
  };

  using Source = std::set<Ticket>;
  using Network = Ring<Source>;

  Ring<Network> networks_;
  std::map<Ticket, IpAddress> sources_;
  Ticket last_ = 0;
};

}  // namespace velmorak::relay
