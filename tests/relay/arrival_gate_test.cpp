/*
 * Drives the gate that limits how often each address may arrive, with times passed in rather than
 * read from a clock. A gate takes a burst, a rate per second and, optionally, the number of
 * addresses it remembers. The tests watch how many arrivals get in and how many addresses stay in
 * memory.
 */
#include "relay/arrival_gate.h"

#include <gtest/gtest.h>

namespace velmorak::relay {
namespace {

constexpr IpAddress kFirst = IpAddress::v4({192, 0, 2, 1});
constexpr IpAddress kSecond = IpAddress::v4({192, 0, 2, 2});
const Instant kStart = Instant() + 1h;

// How many of `tries` arrivals at `now` get in.
int admitted(ArrivalGate& gate, const IpAddress& source, Instant now, int tries = 10) {
  // Ten tries exceed the largest burst used here, which is four, so the count shows what the
  // bucket held, and the call leaves it empty.
  int count = 0;
  for (int n = 0; n < tries; ++n) count += gate.admit(source, now) ? 1 : 0;
  return count;
}

TEST(ArrivalGate, LetsABurstInAndThenOneForEachInterval) {
  ArrivalGate gate(3, 2);
  EXPECT_EQ(admitted(gate, kFirst, kStart), 3);
  EXPECT_EQ(admitted(gate, kFirst, kStart + 499ms), 0);
  EXPECT_EQ(admitted(gate, kFirst, kStart + 500ms), 1) << "the refused ones cost nothing";
  // At two per second an arrival is earned every 500 ms, so the second since the last one brings
  // two.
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
  // By now both buckets are full again. The first address is forgotten, and the second is
  // remembered only because it has just spent one.
  EXPECT_EQ(admitted(gate, kSecond, kStart + 10s, 1), 1);
  EXPECT_EQ(gate.remembered(), 1);
}

TEST(ArrivalGate, ANewcomerToAFullTableKeepsItsLimit) {
  constexpr std::size_t kRoom = 3;
  ArrivalGate gate(4, 1, kRoom);
  for (std::uint8_t n = 0; n < kRoom; ++n) {
    EXPECT_EQ(admitted(gate, IpAddress::v4({203, 0, 113, n}), kStart), 4);
  }
  // Two newcomers, which must not push each other out.
  EXPECT_EQ(admitted(gate, kFirst, kStart + 1ms), 4);
  EXPECT_EQ(admitted(gate, kSecond, kStart + 2ms), 4);
  // At one per second, 2 ms earn nothing. Had the second newcomer displaced the first, the first
  // would come back with a fresh burst of four.
  EXPECT_EQ(admitted(gate, kFirst, kStart + 3ms), 0);
  EXPECT_EQ(admitted(gate, kSecond, kStart + 4ms), 0);
  EXPECT_EQ(gate.remembered(), kRoom);
}

TEST(ArrivalGate, AStrangerWithTheManyAddressesOfOneNetworkPushesOutOnlyHisOwn) {
  constexpr std::size_t kRoom = 3;
  ArrivalGate gate(4, 1, kRoom);
  EXPECT_EQ(admitted(gate, kFirst, kStart), 4);
  const auto of_his_48 = [](std::uint8_t n) {
    return IpAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, n});
  };
  for (std::uint8_t n = 0; n < 200; ++n) {
    EXPECT_EQ(admitted(gate, of_his_48(n), kStart + n * 1ms, 1), 1);
    EXPECT_LE(gate.remembered(), kRoom);
  }
  EXPECT_EQ(admitted(gate, kFirst, kStart + 300ms), 0);
  // The last of his addresses spent one of its four at 199 ms and is still remembered, so three
  // are left.
  EXPECT_EQ(admitted(gate, of_his_48(199), kStart + 300ms), 3);
}

}  // namespace
}  // namespace velmorak::relay
