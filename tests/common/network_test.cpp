/*
 * Checks how relay lists are read and merged into the endpoint's settings, and how an address is
 * judged to be on the local network. For the latter, local_networks picks networks from the
 * interfaces, and is_on_local_network compares an address with such a list.
 */
#include <gtest/gtest.h>

#include "common/network/local_network.h"
#include "common/network/relays.h"

namespace velmorak::common::network {
namespace {

IpAddress ip(std::string_view text) { return IpAddress::parse(text).value(); }

TEST(Relays, AreListedInOrderAndConfiguredOnceEach) {
  const RelayList relays =
      parse_relay_list(" https://b.example,,HTTPS://A.example\u3000https://b.example/\n").value();
  const proto::RelayUrl a{"https://a.example/"};
  const proto::RelayUrl b{"https://b.example/"};
  EXPECT_EQ(relays, (RelayList{b, a, b}));
  // The parsed list keeps the repeated b; relay_mode drops it and leaves the order of first
  // appearance.
  EXPECT_EQ(relay_mode(relays).relays, (std::vector<p2p::RelayConfig>{{b, 7842}, {a, 7842}}));

  const proto::RelayUrl own{"https://own.example/"};
  EXPECT_EQ(endpoint_addr_with_relays(relays, {.relays = {own}}).relays, (std::set{a, b, own}));
}

TEST(Relays, MayBeNoneButMustBeHttps) {
  // A list of nothing but separators is a success with no relays.
  EXPECT_FALSE(has_relays(parse_relay_list(" ,\t").value()));
  EXPECT_EQ(parse_relay_list("https://a.example http://b.example").error().text,
            "http://b.example is not an https URL");
  EXPECT_TRUE(parse_relay_list("nonsense").error().text.starts_with("nonsense: "));
}

TEST(LocalNetwork, LeavesOutLoopbackTunnelsAndVpns) {
  // The Wi-Fi name contains "tun" and is still kept, so a name that merely mentions it must not
  // match. The IPv6 prefix of 48 bits comes out as 64.
  const os::InterfaceAddress interfaces[] = {
      {.name = "Ethernet 2", .address = ip("192.168.1.20"), .prefix_length = 24},
      {.name = "Wi-Fi (not a tun)", .address = ip("2001:db8::5"), .prefix_length = 48},
      {.name = "OpenVPN TAP-Windows6", .address = ip("10.8.0.2"), .prefix_length = 24},
      {.name = "WG0", .address = ip("10.9.0.2"), .prefix_length = 24},
      {.name = "Dial-up", .address = ip("10.7.0.2"), .is_point_to_point = true},
      {.name = "lo", .address = ip("127.0.0.2"), .prefix_length = 8},
      {.name = "lo", .address = ip("::1"), .prefix_length = 128},
      {.name = "Ethernet 3", .address = ip("0.0.0.0")},
  };
  EXPECT_EQ(local_networks(interfaces),
            (std::vector<LocalNetwork>{{ip("192.168.1.20"), 24}, {ip("2001:db8::5"), 64}}));
}

TEST(LocalNetwork, HoldsNeighboursButNoPeerOfAnOverlay) {
  // The 23 bits take in 192.168.0.x and 192.168.1.x. A length of 0 matches nothing, not even the
  // address itself, 255 matches just the one address, and the IPv6 entry with 16 is held to 64
  // bits.
  const LocalNetwork networks[] = {{ip("192.168.1.5"), 23},     {ip("10.0.0.1"), 0},
                                   {ip("172.16.0.1"), 255},     {ip("100.101.0.1"), 10},
                                   {ip("2001:db8:1:2::1"), 16}, {ip("fd7a:115c:a1e0::1"), 64}};
  // Loopback and link-local addresses are near without any entry in the list.
  for (const char* near : {"192.168.0.20", "::ffff:192.168.1.20", "172.16.0.1", "127.3.0.1", "::1",
                           "169.254.9.9", "febf::1", "2001:db8:1:2::9"}) {
    EXPECT_TRUE(is_on_local_network(ip(near), networks)) << near;
  }
  for (const char* far : {"192.168.2.5", "10.0.0.1", "172.16.0.0", "100.101.102.103",
                          "2001:db8:1:3::1", "fd7a:115c:a1e0::2", "c0a8:105::"}) {
    EXPECT_FALSE(is_on_local_network(ip(far), networks)) << far;
  }
}

}  // namespace
}  // namespace velmorak::common::network
