/*
 * Checks the order in which waiting handshakes get their turn. Each test joins addresses, keeps
 * the tickets it cares about, and compares them with what next() hands out until nothing is left.
 */
#include "relay/turn_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmorak::relay {
namespace {

// A /64 of 2001:db8:`network`::/48.
IpAddress v6(std::uint8_t network, std::uint8_t subnet) {
  return IpAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, network, 0, subnet});
}

std::vector<TurnOrder::Ticket> drain(TurnOrder& order) {
  std::vector<TurnOrder::Ticket> taken;
  while (const auto next = order.next()) taken.push_back(*next);
  return taken;
}

TEST(TurnOrder, NetworksTakeTurnsThenTheirSourcesThenEachSourcesHandshakesInOrder) {
  TurnOrder order;
  const auto a1 = order.join(v6(1, 1));
  const auto a2 = order.join(v6(1, 1));
  const auto a3 = order.join(v6(1, 1));
  const auto b1 = order.join(v6(1, 2));
  const auto c1 = order.join(v6(2, 1));
  const auto d1 = order.join(IpAddress::v4({192, 0, 2, 1}));
  const auto e1 = order.join(IpAddress::v4({192, 0, 2, 2}));
  const auto gone = order.join(IpAddress::v4({192, 0, 2, 2}));
  const auto e2 = order.join(IpAddress::v4({192, 0, 2, 2}));
  order.leave(gone);

  // Each IPv4 address counts as a network of its own, so d1 and e1 both come in the first round.
  // In the second, the first network moves on to its other source, b1, before a2, and e2 takes the
  // place of the ticket that left.
  EXPECT_EQ(drain(order), (std::vector{a1, c1, d1, e1, b1, e2, a2, a3}));
  EXPECT_TRUE(order.empty());
}

TEST(TurnOrder, AThousandSourcesOfOneNetworkGetOneShare) {
  TurnOrder order;
  // 250 sources join four times each, 1000 tickets in one network. The lone IPv4 address still
  // gets every second turn, at indexes 1 and 3, until its two tickets are used.
  for (std::uint8_t n = 0; n < 250; ++n) {
    for (std::uint8_t m = 0; m < 4; ++m) (void)order.join(v6(1, n));
  }
  const auto first = order.join(IpAddress::v4({192, 0, 2, 1}));
  const auto second = order.join(IpAddress::v4({192, 0, 2, 1}));
  const std::vector<TurnOrder::Ticket> taken = drain(order);
  EXPECT_EQ(taken.at(1), first);
  EXPECT_EQ(taken.at(3), second);
  EXPECT_EQ(taken.size(), 1002);
}

TEST(TurnOrder, ANetworkThatComesBackWaitsBehindThoseThatWait) {
  TurnOrder order;
  const auto first = order.join(v6(1, 1));
  const auto other = order.join(v6(2, 1));
  EXPECT_EQ(order.next(), first);
  // Its only ticket was taken, so the network kept no place and joins behind the one already
  // waiting.
  const auto again = order.join(v6(1, 1));
  const auto third = order.join(v6(3, 1));
  EXPECT_EQ(drain(order), (std::vector{other, again, third}));
}

}  // namespace
}  // namespace velmorak::relay
