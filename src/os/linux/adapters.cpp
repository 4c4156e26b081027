#include "os/adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <bit>
#include <memory>

#include "os/linux/system_error.h"

namespace velmorak::os {
namespace {

std::optional<IpAddress> ip_of(const sockaddr* address) {
  if (address && address->sa_family == AF_INET) {
    return IpAddress::v4(
        std::bit_cast<IpAddress::V4>(reinterpret_cast<const sockaddr_in*>(address)->sin_addr));
  }
  if (address && address->sa_family == AF_INET6) {
    return IpAddress::v6(
        std::bit_cast<IpAddress::V6>(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr));
  }
  return std::nullopt;
}

unsigned prefix_length(const IpAddress& mask) {
  unsigned bits = 0;
  for (const std::uint8_t byte : mask.bytes()) bits += std::popcount(byte);
  return bits;
}

}  // namespace

Result<std::vector<InterfaceAddress>> interface_addresses() {
  ifaddrs* first = nullptr;
  if (getifaddrs(&first) != 0) return last_failure();
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(first, freeifaddrs);

  std::vector<InterfaceAddress> addresses;
  for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
    const auto address = ip_of(entry->ifa_addr);
    if (!address) continue;
    const auto has = [entry](unsigned flags) { return (entry->ifa_flags & flags) == flags; };
    addresses.push_back(
        {.name = entry->ifa_name,
         .index = if_nametoindex(entry->ifa_name),
         .address = *address,
         .prefix_length = prefix_length(ip_of(entry->ifa_netmask).value_or(IpAddress{})),
         .is_up = has(IFF_UP | IFF_RUNNING),
         .supports_multicast = has(IFF_MULTICAST),
         .is_point_to_point = has(IFF_POINTOPOINT)});
  }
  return addresses;
}

}  // namespace velmorak::os
