#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace velmorak {

// An IPv4 or IPv6 address; 0.0.0.0 by default. IPv4 sorts first, then each family by number.
class IpAddress {
 public:
  using V4 = std::array<std::uint8_t, 4>;
  using V6 = std::array<std::uint8_t, 16>;

  constexpr IpAddress() = default;
  static constexpr IpAddress v4(const V4& b) { return IpAddress(false, {b[0], b[1], b[2], b[3]}); }
  static constexpr IpAddress v6(const V6& bytes) { return IpAddress(true, bytes); }
  // From exactly 4 or 16 bytes in network order.
  static std::optional<IpAddress> from_bytes(ByteView bytes);
  static std::optional<IpAddress> parse(std::string_view text);

  [[nodiscard]] bool is_v4() const { return !is_v6_; }
  [[nodiscard]] bool is_v6() const { return is_v6_; }
  [[nodiscard]] ByteView bytes() const { return ByteView(bytes_).first(is_v6_ ? 16 : 4); }

  [[nodiscard]] bool is_unspecified() const { return bytes_ == V6{}; }
  [[nodiscard]] bool is_loopback() const;
  [[nodiscard]] bool is_link_local() const;

  // ::ffff:a.b.c.d as a.b.c.d; every other address as it is.
  [[nodiscard]] IpAddress unmapped() const;
  // The address with all but its first `bits` bits cleared.
  [[nodiscard]] IpAddress prefix(unsigned bits) const;
  [[nodiscard]] bool is_in(const IpAddress& network, unsigned bits) const {
    return prefix(bits) == network.prefix(bits);
  }

  auto operator<=>(const IpAddress&) const = default;

 private:
  constexpr IpAddress(bool is_v6, const V6& bytes) : is_v6_(is_v6), bytes_(bytes) {}

  bool is_v6_ = false;
  V6 bytes_{};
};

struct SocketAddress {
  IpAddress ip;
  std::uint16_t port = 0;

  // "192.0.2.1:443" or "[2001:db8::1]:443".
  static std::optional<SocketAddress> parse(std::string_view text);

  auto operator<=>(const SocketAddress&) const = default;
};

std::string describe(const IpAddress& address);
std::string describe(const SocketAddress& address);

}  // namespace velmorak
