/*
 * Builds a routed network out of namespaces by running `ip` and `nft` inside them. The constructor
 * makes the backbone, `add_router` joins a site to it, and `add_machine` attaches a machine to a
 * router made earlier. Addresses follow from the site's kind and number, so the helpers give
 * prefixes to which the callers append a host number. Traffic between sites is forwarded by the
 * backbone, where it can be cut.
 */
#include "support/internet.h"

#include <fmt/format.h>

namespace velmorak::test {

namespace {

using Router = Internet::Router;

// Site n is joined to the backbone by 203.0.n.0/24 or 2001:db8:n::/64. In both that network and its
// own, the router is number 1.
std::string site_network(Router kind, int site) {
  // The fourth group is 1 here and 0 on the uplink, which keeps the two /64 networks of a site
  // apart.
  if (kind == Router::Ipv6Firewall) return fmt::format("2001:db8:{}:1::", site);
  return fmt::format(fmt::runtime(kind == Router::Open ? "198.18.{}." : "192.168.{}."), site);
}

std::string uplink_network(Router kind, int site) {
  return fmt::format(fmt::runtime(kind == Router::Ipv6Firewall ? "2001:db8:{}::" : "203.0.{}."),
                     site);
}

int prefix_length(Router kind) { return kind == Router::Ipv6Firewall ? 64 : 24; }

bool translates(Router kind) { return kind != Router::Open && kind != Router::Ipv6Firewall; }

// Like a real home router, it forgets a packet that nobody asked for. Otherwise a peer's early
// probe would take the very port that the answer is to come from.
std::string firewall(Router kind) {
  if (kind == Router::Open) return "";
  // Doubled braces come out single. The drop in the forward chain applies to UDP both ways, while
  // `ct state new` stops just what begins on the outside.
  return fmt::format(
      R"(nft -f - <<END
table inet router {{
  chain input {{ type filter hook input priority 0; iifname "wan" meta l4proto udp ct state new drop; }}
  chain forward {{ type filter hook forward priority 0; iifname "wan" ct state new drop; {} }}
  chain translate {{ type nat hook postrouting priority 100; {} }}
}}
END)",
      kind == Router::UdpBlocked ? "meta l4proto udp drop;" : "",
      !translates(kind)                ? ""
      : kind == Router::RandomisingNat ? "oifname \"wan\" masquerade fully-random;"
                                       : "oifname \"wan\" masquerade;");
}

}  // namespace

Internet::Internet() {
  // The chain starts without rules and so lets packets pass. Its forward hook sees what crosses
  // the backbone, not what is addressed to it.
  add_namespace().shell(fmt::format(R"(
ip address add {}/32 dev lo
ip address add {}/128 dev lo
nft add table inet backbone
nft add chain inet backbone between '{{ type filter hook forward priority 0; }}')",
                                    describe(kServerV4), describe(kServerV6)));
}

const NetworkNamespace& Internet::add_router(Router kind) {
  const NetworkNamespace& router = add_namespace();
  // Taken before the insertion below, so the first site is number 1.
  const int site = static_cast<int>(sites_.size()) + 1;
  sites_[&router] = {kind, site};
  const std::string uplink = uplink_network(kind, site);
  const std::string network = site_network(kind, site);
  const int length = prefix_length(kind);

  backbone().connect(fmt::format("site{}", site), router, "wan");
  backbone().shell(fmt::format("ip address add {}2/{} dev site{}", uplink, length, site));
  if (!translates(kind)) {
    backbone().shell(fmt::format("ip route add {}0/{} via {}1", network, length, uplink));
  }
  // The bridge `lan` gives the site's machines one shared network and router address. With
  // snooping off it floods multicast, on which IPv6 neighbour discovery relies.
  router.shell(fmt::format(R"(
ip address add {0}1/{2} dev wan
ip route add default via {0}2
ip link add lan up type bridge mcast_snooping 0
ip address add {1}1/{2} dev lan
{3})",
                           uplink, network, length, firewall(kind)));
  return router;
}

const NetworkNamespace& Internet::add_machine(const NetworkNamespace& router) {
  const NetworkNamespace& machine = add_namespace();
  // Throws for a namespace that `add_router` did not return.
  Site& site = sites_.at(&router);
  // Number 1 is the router, so the first machine is 2: behind a home NAT at site 1, 192.168.1.2.
  const int number = ++site.machines + 1;
  const std::string port = fmt::format("port{}", number);

  router.connect(port, machine, "eth0");
  router.shell(fmt::format("ip link set {} master lan", port));
  machine.shell(fmt::format("ip address add {0}{1}/{2} dev eth0\nip route add default via {0}1",
                            site_network(site.kind, site.number), number,
                            prefix_length(site.kind)));
  return machine;
}

void Internet::cut_udp_between_sites(bool cut) const {
  // Cutting twice adds a second rule, and the flush removes both.
  backbone().shell(cut ? "nft add rule inet backbone between meta l4proto udp drop"
                       : "nft flush chain inet backbone between");
}

const NetworkNamespace& Internet::add_namespace() {
  // A deque keeps its elements in place as it grows, so the references handed out and the keys of
  // `sites_` stay valid.
  const NetworkNamespace& added = namespaces_.emplace_back();
  // `default` settings apply to interfaces created later, so this comes before any link. Without
  // duplicate address detection, IPv6 addresses are usable at once.
  added.shell(R"(
echo 1 >/proc/sys/net/ipv4/ip_forward
echo 1 >/proc/sys/net/ipv6/conf/all/forwarding
echo 0 >/proc/sys/net/ipv6/conf/default/accept_dad)");
  return added;
}

}  // namespace velmorak::test
