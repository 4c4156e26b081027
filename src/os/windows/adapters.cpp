#include "os/adapters.h"

#include <winsock2.h>
#include <ws2ipdef.h>

// Declares the address list only after the two headers above.
#include <iphlpapi.h>

#include <bit>

#include "os/windows/wide.h"
#include "os/windows/win_error.h"

namespace velmorak::os {
namespace {

std::optional<IpAddress> ip_of(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    return IpAddress::v4(
        std::bit_cast<IpAddress::V4>(reinterpret_cast<const sockaddr_in*>(address)->sin_addr));
  }
  if (address->sa_family == AF_INET6) {
    return IpAddress::v6(
        std::bit_cast<IpAddress::V6>(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr));
  }
  return std::nullopt;
}

// The first element heads a linked list that lives in the rest of the buffer.
WinResult<std::vector<IP_ADAPTER_ADDRESSES>> list_adapters() {
  constexpr ULONG kFlags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  std::vector<IP_ADAPTER_ADDRESSES> buffer;
  ULONG size = 16 * 1024;
  ULONG status = ERROR_BUFFER_OVERFLOW;
  // An adapter may appear between the call that tells the size and the next one.
  for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size / sizeof(IP_ADAPTER_ADDRESSES) + 1);
    status = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, buffer.data(), &size);
  }
  if (status != ERROR_SUCCESS) return std::unexpected(WinError::from_win32(status));
  return buffer;
}

}  // namespace

Result<std::vector<InterfaceAddress>> interface_addresses() {
  ASSIGN_OR_RETURN(const auto adapters, list_adapters());

  std::vector<InterfaceAddress> addresses;
  for (const auto* adapter = adapters.data(); adapter; adapter = adapter->Next) {
    for (const auto* entry = adapter->FirstUnicastAddress; entry; entry = entry->Next) {
      const auto address = ip_of(entry->Address.lpSockaddr);
      if (!address || entry->DadState != IpDadStatePreferred) continue;
      addresses.push_back({.name = from_wide(adapter->FriendlyName),
                           .index = address->is_v4() ? adapter->IfIndex : adapter->Ipv6IfIndex,
                           .address = *address,
                           .prefix_length = entry->OnLinkPrefixLength,
                           .is_up = adapter->OperStatus == IfOperStatusUp,
                           .supports_multicast = (adapter->Flags & IP_ADAPTER_NO_MULTICAST) == 0,
                           .is_point_to_point = adapter->IfType == IF_TYPE_PPP ||
                                                adapter->IfType == IF_TYPE_TUNNEL});
    }
  }
  return addresses;
}

}  // namespace velmorak::os
