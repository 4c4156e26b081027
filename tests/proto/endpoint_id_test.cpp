#include <gtest/gtest.h>
#include <nettle/eddsa.h>

#include <boost/multiprecision/cpp_int.hpp>

#include "p2p/secret_key.h"
#include "proto/endpoint_addr.h"

namespace velmorak::proto {
namespace {

using Number = boost::multiprecision::uint512_t;
const Number kPrime = (Number(1) << 255) - 19;

Number power(const Number& base, const Number& exponent) {
  return Number(powm(base, exponent, kPrime));
}

Number quotient(const Number& dividend, const Number& divisor) {
  return dividend * power(divisor, kPrime - 2) % kPrime;
}

std::optional<Number> root(const Number& square) {
  Number root = power(square, (kPrime + 3) / 8);
  if (root * root % kPrime != square) root = root * power(2, (kPrime - 1) / 4) % kPrime;
  if (root * root % kPrime != square) return std::nullopt;
  return root;
}

// A y below 2^255, written as RFC 8032 writes it, even when it is p or more.
EndpointId key_of(const Number& y, bool odd_x = false) {
  EndpointId id;
  export_bits(y, id.bytes.begin(), 8, false);
  if (odd_x) id.bytes.back() |= 0x80;
  return id;
}

// The points whose order divides 8, worked out from the curve -x² + y² = 1 + d x² y²: the identity
// (0, 1), (0, -1), the two with y = 0, and the four that double to those: x² = -y² there, so that
// d y⁴ + 2 y² - 1 = 0.
std::vector<EndpointId> small_order_keys() {
  const Number d = quotient(kPrime - 121665, 121666);
  const Number root_of_1_plus_d = root(d + 1).value();
  std::optional<Number> y = root(quotient(kPrime - 1 + root_of_1_plus_d, d));
  if (!y) y = root(quotient(kPrime * 2 - 1 - root_of_1_plus_d, d));
  return {key_of(1),  key_of(kPrime - 1), key_of(0),           key_of(0, true),
          key_of(*y), key_of(*y, true),   key_of(kPrime - *y), key_of(kPrime - *y, true)};
}

// R is the identity and S is 0. It holds wherever the key times the message's hash is the
// identity too, which for a key of order n is one message in n.
constexpr p2p::Signature kNobodysSignature = {1};

TEST(EndpointId, UnderEachKeyOfSmallOrderTheCurveTakesASignatureThatNobodyMadeButWeDoNot) {
  const std::vector<EndpointId> keys = small_order_keys();
  ASSERT_EQ(std::set(keys.begin(), keys.end()).size(), 8u);
  for (const EndpointId& key : keys) {
    SCOPED_TRACE(describe(key));
    std::optional<Bytes> forged;
    for (std::uint8_t n = 0; n < 64 && !forged; ++n) {
      const Bytes message = {n};
      if (ed25519_sha512_verify(key.bytes.data(), message.size(), message.data(),
                                kNobodysSignature.data())) {
        forged = message;
      }
    }
    ASSERT_TRUE(forged) << "not a key of small order";
    EXPECT_FALSE(p2p::verify(key, *forged, kNobodysSignature));
    EXPECT_TRUE(EndpointId::from_bytes(key.bytes)) << "tickets and links may still name it";
    EXPECT_FALSE(key.is_provable());
  }
}

TEST(EndpointId, OnlyTheOneEncodingOfAPointOfLargeOrderIsProvable) {
  const struct {
    const char* name;
    EndpointId key;
    bool provable;
  } cases[] = {
      {"y = p", key_of(kPrime), false},
      {"y = p + 1", key_of(kPrime + 1), false},
      {"y = p + 3, for the point y = 3", key_of(kPrime + 3), false},
      {"the identity with the sign bit set", key_of(1, true), false},
      {"the point y = 3", key_of(3), true},
      {"its negation", key_of(3, true), true},
      {"a real key", p2p::SecretKey({1}).id(), true},
      {"another", p2p::SecretKey({2, 3}).id(), true},
  };
  for (const auto& [name, key, provable] : cases) {
    EXPECT_EQ(key.is_provable(), provable) << name;
  }
}

}  // namespace
}  // namespace velmorak::proto
