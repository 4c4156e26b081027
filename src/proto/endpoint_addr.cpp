#include "proto/endpoint_addr.h"

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>
#include <optional>

#include "base/url.h"

namespace velmorak::proto {
namespace {

using Number = boost::multiprecision::uint512_t;

constexpr Number kPrime = (Number(1) << 255) - 19;
constexpr std::uint8_t kSignOfX = 0x80;

// The y of a key, which may be p or more.
Number y_of(std::array<std::uint8_t, 32> key) {
  key.back() &= ~kSignOfX;
  Number y;
  import_bits(y, key.rbegin(), key.rend());
  return y;
}

// x² is u / v, with d = -121665 / 121666 multiplied out.
struct SquareOfX {
  Number u;
  Number v;
};

SquareOfX square_of_x(const Number& y) {
  const Number y_squared = y * y % kPrime;
  return {(y_squared + kPrime - 1) * 121666 % kPrime,
          ((kPrime - y_squared) * 121665 + 121666) % kPrime};
}

// A key is the y of a point and the sign of its x (RFC 8032, 5.1.3). That point exists when
// x² = (y² - 1) / (d y² + 1) has a root modulo p, with d = -121665 / 121666. Nettle only answers
// this together with a signature, so Euler's criterion is applied here; nothing in it is secret.
bool is_curve_point(const std::array<std::uint8_t, 32>& key) {
  const auto [u, v] = square_of_x(y_of(key));
  // A quotient is a square exactly when the product is.
  return Number(powm(u * v % kPrime, (kPrime - 1) / 2, kPrime)) <= 1;
}

// (X² : Y : Z) stands for the point (X / Z, Y / Z) and for its negation (-X / Z, Y / Z), which has
// the same order. Doubling never needs the sign of X, and so neither does it need a root.
struct Point {
  Number x_squared;
  Number y;
  Number z;
};

// The point of a key, or nothing when its y is p or more, which gives a point a second encoding
// (RFC 8032, 5.1.3). The other such case, x = 0 with its sign set, is one of the points of small
// order. Whether x² has a root is left to the signature check, since Nettle refuses a key without
// one, and finding out here would cost as much as that check.
std::optional<Point> decode(const std::array<std::uint8_t, 32>& key) {
  const Number y = y_of(key);
  if (y >= kPrime) return std::nullopt;
  const auto [u, v] = square_of_x(y);
  // v is never 0: -1 / d is not a square.
  return Point{u * v % kPrime, y * v % kPrime, v};
}

// On -x² + y² = 1 + d x² y², in projective coordinates (Bernstein, Birkner, Joye, Lange and
// Peters, 2008), with X3 squared. No denominator is ever 0, so it holds for every point.
Point doubled(const Point& point) {
  const Number& c = point.x_squared;
  const Number d = point.y * point.y % kPrime;
  const Number f = (d + kPrime - c) % kPrime;
  const Number j = (f + 2 * kPrime - 2 * (point.z * point.z % kPrime)) % kPrime;
  // X3 = 2 X Y J
  return {4 * c % kPrime * d % kPrime * j % kPrime * j % kPrime, f * (2 * kPrime - c - d) % kPrime,
          f * j % kPrime};
}

bool is_identity(const Point& point) { return point.x_squared == 0 && point.y == point.z; }

}  // namespace

Result<EndpointId> EndpointId::from_bytes(ByteView bytes) {
  EndpointId id;
  if (bytes.size() != id.bytes.size()) return fail("invalid length for a public key");
  std::ranges::copy(bytes, id.bytes.begin());
  if (!is_curve_point(id.bytes)) return fail("not a valid public key");
  return id;
}

bool EndpointId::is_provable() const {
  std::optional<Point> point = decode(bytes);
  if (!point) return false;
  // The curve has 8 times as many points as the group of the base point. Eight points have an
  // order that divides 8, and so become the identity by the third doubling.
  for (int times = 0; times < 3; ++times) point = doubled(*point);
  return !is_identity(*point);
}

Result<EndpointId> EndpointId::parse(std::string_view text) {
  const auto bytes = from_hex(text);
  if (!bytes) return fail("a node id must be hexadecimal");
  return from_bytes(*bytes);
}

Result<RelayUrl> RelayUrl::parse(std::string_view text) {
  ASSIGN_OR_RETURN(Url url, Url::parse(text));
  return RelayUrl{std::move(url.text)};
}

}  // namespace velmorak::proto
