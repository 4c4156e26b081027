#include "relay/arrival_gate.h"

#include <gtest/gtest.h>

namespace velmorak::relay {
namespace {

constexpr IpAddress kFirst = IpAddress::v4({192, 0, 2, 1});
constexpr IpAddress kSecond = IpAddress::v4({192, 0, 2, 2});
const Instant kStart = Instant() + 1h;

// How many of `tries` arrivals at `now` get in.
int admitted(ArrivalGate& gate, const IpAddress& source, Instant now, int tries = 10) {
  int count = 0;
  for (int n = 0; n < tries; ++n) count += gate.admit(source, now) ? 1 : 0;
  return count;
}

TEST(ArrivalGate, LetsABurstInAndThenOneForEachInterval) {
  ArrivalGate gate(3, 2);
  EXPECT_EQ(admitted(gate, kFirst, kStart), 3);
  EXPECT_EQ(admitted(gate, kFirst, kStart + 499ms), 0);
  EXPECT_EQ(admitted(gate, kFirst, kStart + 500ms), 1) << "the refused ones cost nothing";
  EXPECT_EQ(admitted(gate, kFirst, kStart + 1500ms), 2);
  EXPECT_EQ(admitted(gate, kFirst, kStart + 1h), 3) << "a bucket holds no more than the burst";
}

TEST(ArrivalGate, KeepsEachAddressApartAndForgetsThoseThatAreFullAgain) {
  ArrivalGate gate(2, 1);
  EXPECT_EQ(admitted(gate, kFirst, kStart), 2);
  EXPECT_EQ(admitted(gate, kSecond, kStart + 1s), 2);
  EXPECT_EQ(gate.remembered(), 2);
  EXPECT_EQ(admitted(gate, kFirst, kStart + 2s), 2);
  EXPECT_EQ(gate.remembered(), 2);
  EXPECT_EQ(admitted(gate, kSecond, kStart + 10s, 1), 1);
  EXPECT_EQ(gate.remembered(), 1);
}

TEST(ArrivalGate, AFullTableForgetsTheAddressNearestToFullAndTurnsNobodyAway) {
  constexpr std::size_t kRoom = 3;
  ArrivalGate gate(4, 1, kRoom);
  EXPECT_EQ(admitted(gate, kFirst, kStart), 4);

  // Strangers with an address each, coming once, push out only each other.
  for (std::uint8_t n = 0; n < 200; ++n) {
    EXPECT_EQ(admitted(gate, IpAddress::v4({198, 51, 100, n}), kStart + n * 1ms, 1), 1);
    EXPECT_LE(gate.remembered(), kRoom);
  }
  EXPECT_EQ(admitted(gate, kFirst, kStart + 300ms), 0);

  // Two that use up their bursts take the room of those that came once.
  for (std::uint8_t n = 0; n < 2; ++n) {
    EXPECT_EQ(admitted(gate, IpAddress::v4({203, 0, 113, n}), kStart + 400ms), 4);
  }
  EXPECT_EQ(gate.remembered(), kRoom);
  // Now a newcomer is the nearest to full, so it is forgotten at once.
  EXPECT_EQ(admitted(gate, IpAddress::v4({203, 0, 113, 9}), kStart + 400ms), 10);
  EXPECT_EQ(admitted(gate, kFirst, kStart + 500ms), 0);
}

}  // namespace
}  // namespace velmorak::relay
