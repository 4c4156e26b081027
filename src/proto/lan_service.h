#pragma once

#include <string_view>

// How a host announces itself by DNS-SD: the service type, and the keys of its TXT record.

namespace velmorak::proto {

inline constexpr std::string_view kLanServiceType = "_velmorak._udp.local.";

inline constexpr std::string_view kLanNodeKey = "node";  // Its node id.
inline constexpr std::string_view kLanIdKey = "id";      // Its device id.
inline constexpr std::string_view kLanPairKey = "pair";  // "1" while it takes requests to pair.

}  // namespace velmorak::proto
