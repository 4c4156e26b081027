#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/ip_address.h"
#include "base/result.h"

namespace velmorak::proto {

// An endpoint's Ed25519 public key: the node id by which peers recognise it.
struct EndpointId {
  std::array<std::uint8_t, 32> bytes{};

  // Both refuse bytes that are not a point of the curve.
  static Result<EndpointId> from_bytes(ByteView bytes);
  static Result<EndpointId> parse(std::string_view text);

  // Whether a signature under this key can show who holds it. Not when the bytes are another
  // encoding of a point, which would give the point a second id, nor under the eight points of
  // small order, for which anyone can make signatures that hold. Bytes that are no point may pass:
  // no signature holds under them. Tickets and links may name any point; a peer that proves its id
  // must pass this too.
  [[nodiscard]] bool is_provable() const;

  auto operator<=>(const EndpointId&) const = default;
};

// 64 lower-case hexadecimal digits.
inline std::string describe(const EndpointId& id) { return to_hex(id.bytes); }

// A relay server's URL, normalised, so that equal servers have equal texts.
struct RelayUrl {
  std::string text;

  static Result<RelayUrl> parse(std::string_view text);

  auto operator<=>(const RelayUrl&) const = default;
};

inline const std::string& describe(const RelayUrl& url) { return url.text; }

// Who an endpoint is and where it may be found.
struct EndpointAddr {
  EndpointId id;
  std::set<RelayUrl> relays;
  std::set<SocketAddress> direct;

  bool operator==(const EndpointAddr&) const = default;
};

}  // namespace velmorak::proto
