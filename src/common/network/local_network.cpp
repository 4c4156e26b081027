#include "common/network/local_network.h"

#include <algorithm>

#include "base/text.h"

namespace velmorak::common::network {
namespace {

constexpr unsigned kIpv6Prefix = 64;

constexpr std::string_view kVpnNames[] = {"tailscale", "wireguard", "wintun",
                                          "openvpn",   "zerotier",  "tap-"};
constexpr std::string_view kVpnNamePrefixes[] = {"utun", "tun", "tap", "wg", "zt"};

// Where overlay networks take their addresses from, whatever their adapter is called.
constexpr LocalNetwork kOverlayRanges[] = {
    {IpAddress::v4({100, 64, 0, 0}), 10},
    {IpAddress::v6({0xfd, 0x7a, 0x11, 0x5c, 0xa1, 0xe0}), 48},
};

bool is_vpn_name(std::string_view adapter) {
  const std::string name = ascii_lower(adapter);
  return std::ranges::any_of(kVpnNames, [&](auto part) { return name.contains(part); }) ||
         std::ranges::any_of(kVpnNamePrefixes, [&](auto part) { return name.starts_with(part); });
}

}  // namespace

bool is_usable_interface(const os::InterfaceAddress& candidate) {
  return !candidate.is_point_to_point && !is_vpn_name(candidate.name) &&
         !candidate.address.is_loopback() && !candidate.address.is_unspecified();
}

std::vector<LocalNetwork> local_networks(std::span<const os::InterfaceAddress> interfaces) {
  std::vector<LocalNetwork> networks;
  for (const os::InterfaceAddress& own : interfaces) {
    if (!is_usable_interface(own)) continue;
    networks.push_back({own.address, own.address.is_v4() ? own.prefix_length : kIpv6Prefix});
  }
  return networks;
}

std::vector<LocalNetwork> local_addresses() {
  const auto interfaces = os::interface_addresses();
  if (!interfaces) return {};
  return local_networks(*interfaces);
}

bool is_on_local_network(const IpAddress& peer, std::span<const LocalNetwork> networks) {
  const IpAddress address = peer.unmapped();
  for (const LocalNetwork& range : kOverlayRanges) {
    if (address.is_in(range.address, range.prefix_length)) return false;
  }
  if (address.is_loopback() || address.is_link_local()) return true;
  return std::ranges::any_of(networks, [&](const LocalNetwork& network) {
    const unsigned bits = address.is_v4() ? std::min(network.prefix_length, 32U) : kIpv6Prefix;
    return bits > 0 && address.is_in(network.address, bits);
  });
}

}  // namespace velmorak::common::network
