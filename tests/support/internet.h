#pragma once

#include <deque>
#include <map>

#include "base/ip_address.h"
#include "support/network_namespace.h"

namespace velmorak::test {

// A small internet of network namespaces (velmorak::test_internet): a backbone with room for a
// relay, and sites behind nftables routers. Linux only.
class Internet {
 public:
  enum class Router {
    Open,            // The machines have public IPv4 addresses.
    HomeNat,         // Keeps a socket's port, and lets in only answers.
    RandomisingNat,  // Picks a new port for every destination.
    UdpBlocked,      // A home NAT that passes no UDP.
    Ipv6Firewall,    // No IPv4 at all, and lets in only answers.
  };

  // The backbone's own addresses, which every site reaches.
  static constexpr IpAddress kServerV4 = IpAddress::v4({198, 51, 100, 1});
  static constexpr IpAddress kServerV6 =
      IpAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});

  Internet();

  const NetworkNamespace& backbone() const { return namespaces_.front(); }
  const NetworkNamespace& add_router(Router kind);
  const NetworkNamespace& add_machine(const NetworkNamespace& router);

  // Stops, or lets pass again, UDP between the sites. The backbone itself stays within reach.
  void cut_udp_between_sites(bool cut) const;

 private:
  struct Site {
    Router kind;
    int number;
    int machines = 0;
  };

  const NetworkNamespace& add_namespace();

  std::deque<NetworkNamespace> namespaces_;
  std::map<const NetworkNamespace*, Site> sites_;
};

}  // namespace velmorak::test
