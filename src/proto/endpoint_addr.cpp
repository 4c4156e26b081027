#include "proto/endpoint_addr.h"

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>

#include "base/url.h"

namespace velmorak::proto {
namespace {

// A key is the y of a point and the sign of its x (RFC 8032, 5.1.3). That point exists when
// x² = (y² - 1) / (d y² + 1) has a root modulo p, with d = -121665 / 121666. Nettle only answers
// this together with a signature, so Euler's criterion is applied here; nothing in it is secret.
bool is_curve_point(std::array<std::uint8_t, 32> key) {
  using Number = boost::multiprecision::uint512_t;
  const Number p = (Number(1) << 255) - 19;

  key.back() &= 0x7F;
  Number y;
  import_bits(y, key.rbegin(), key.rend());
  const Number y_squared = y * y % p;
  const Number numerator = (y_squared + p - 1) * 121666 % p;
  const Number denominator = ((p - y_squared) * 121665 + 121666) % p;
  // A quotient is a square exactly when the product is.
  return Number(powm(numerator * denominator % p, (p - 1) / 2, p)) <= 1;
}

}  // namespace

Result<EndpointId> EndpointId::from_bytes(ByteView bytes) {
  EndpointId id;
  if (bytes.size() != id.bytes.size()) return fail("invalid length for a public key");
  std::ranges::copy(bytes, id.bytes.begin());
  if (!is_curve_point(id.bytes)) return fail("not a valid public key");
  return id;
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
