/*
 * Checks how packets waiting for a receiver are ordered, charged, dropped and packed into
 * messages. The queue tests push packets under a network and a sender, then read the popped
 * messages back through the frame parser. The switchboard tests work through whole lines, which
 * send packets to their own id and so are both sender and receiver; a zero timeout tells whether a
 * message is ready.
 */
#include <gtest/gtest.h>

#include "base/race.h"
#include "base/runtime.h"
#include "relay/switchboard.h"
#include "support/relay_user.h"

namespace velmorak::relay {
namespace {

using namespace p2p::relay;

proto::EndpointId id_of(std::uint8_t n) {
  proto::EndpointId id{};
  id.bytes[0] = n;
  return id;
}

// Each payload is its sender and its number.
Bytes payload(std::uint8_t sender, std::uint8_t number) { return Bytes{sender, number}; }

// Each is its sender and its number.
using Packets = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

// Works only on messages made up of packets from payload(): std::get throws on another kind of
// frame, and two payload bytes are read unchecked.
Packets packets_of(const Bytes& message) {
  Packets packets;
  const auto frames = parse_frames(message).value();
  for (const Frame& frame : frames) {
    const auto& packet = std::get<Packet>(frame);
    EXPECT_EQ(packet.peer, id_of(packet.payload[0]));
    packets.emplace_back(packet.payload[0], packet.payload[1]);
  }
  return packets;
}

// Networks as a relay sees them: an IPv4 address and two IPv6 /64s.
const IpAddress kHome = IpAddress::v4({192, 0, 2, 1});
const IpAddress kOffice = IpAddress::parse("2001:db8:0:1::").value();
const IpAddress kCafe = IpAddress::parse("2001:db8:0:2::").value();

TEST(FairQueue, NetworksTakeTurnsThenTheirSendersAndEachKeepsItsOrder) {
  FairQueue queue;
  for (std::uint8_t n = 0; n < 3; ++n) queue.push(kHome, id_of(1), payload(1, n));
  queue.push(kHome, id_of(2), payload(2, 0));
  queue.push(kHome, id_of(2), payload(2, 1));
  for (std::uint8_t n = 0; n < 3; ++n) queue.push(kOffice, id_of(3), payload(3, n));
  queue.push(kCafe, id_of(4), payload(4, 0));

  // A round takes one packet per network, and home's turn alternates between senders 1 and 2. Cafe
  // runs out after the first round and office after the third, so the last two packets are both
  // from home.
  EXPECT_EQ(packets_of(queue.pop()),
            (Packets{{1, 0}, {3, 0}, {4, 0}, {2, 0}, {3, 1}, {1, 1}, {3, 2}, {2, 1}, {1, 2}}));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.cost(), 0);

  // The turns go on from where they were: the home network had the last one.
  queue.push(kHome, id_of(2), payload(2, 2));
  // Sender 2 was pushed first, yet sender 1 is expected ahead of it: arrival does not decide the
  // order of these two.
  queue.push(kHome, id_of(1), payload(1, 3));
  queue.push(kOffice, id_of(3), payload(3, 3));
  EXPECT_EQ(packets_of(queue.pop()), (Packets{{3, 3}, {1, 3}, {2, 2}}));
}

TEST(FairQueue, DropsFromTheNetworkThatHoldsTheMostWhicheverOfItsIdsHoldsIt) {
  FairQueue queue;
  for (std::uint8_t n = 0; n < 3; ++n) queue.push(kHome, id_of(1), payload(1, n));
  // Home now holds 12 packets from 10 senders.
  for (std::uint8_t id = 2; id <= 10; ++id) queue.push(kHome, id_of(id), payload(id, 0));
  // The heaviest sender, but not of the heaviest network.
  for (std::uint8_t n = 0; n < 5; ++n) queue.push(kOffice, id_of(20), payload(20, n));
  queue.drop();
  queue.drop();

  // Both drops hit sender 1, the heaviest in home, and take its oldest packets, 0 and 1, so number
  // 2 is left. Office keeps all five: 0 here, and 1 to 4 after senders 2 to 5.
  Packets expected{{1, 2}, {20, 0}};
  for (std::uint8_t id = 2; id <= 10; ++id) {
    expected.emplace_back(id, 0);
    if (id <= 5) expected.emplace_back(20, id - 1);
  }
  EXPECT_EQ(packets_of(queue.pop()), expected);
}

TEST(FairQueue, ChargesEachPacketSenderAndNetworkTheirBookkeeping) {
  FairQueue queue;
  queue.push(kHome, id_of(1), Bytes(1));
  queue.push(kHome, id_of(1), Bytes(100));
  queue.push(kHome, id_of(2), Bytes(1));
  // Id 1 counts as another sender under a second network, hence three senders for two ids. The
  // payloads add 1 + 100 + 1 + 1 = 103 bytes.
  queue.push(kOffice, id_of(1), Bytes(1));
  EXPECT_EQ(queue.cost(), 2 * FairQueue::kNetworkCost + 3 * FairQueue::kSenderCost +
                              4 * FairQueue::kPacketCost + 103);

  while (queue.holds_packets()) queue.drop();
  EXPECT_EQ(queue.cost(), 0);
}

TEST(FairQueue, PacksAtMostAFullMessageAndAOwedPongFirst) {
  FairQueue queue;
  queue.push_pong();
  queue.push_pong();
  const Bytes big(kLargestPacket);
  for (int n = 0; n < 10; ++n) queue.push(kHome, id_of(1), big);

  std::size_t packets = 0;
  const Bytes first = queue.pop();
  const auto frames = parse_frames(first).value();
  EXPECT_LE(first.size(), kLargestMessage);
  EXPECT_TRUE(std::holds_alternative<Pong>(frames.front()));
  packets += frames.size() - 1;
  while (!queue.empty()) {
    const Bytes message = queue.pop();
    const auto more = parse_frames(message).value();
    for (const Frame& frame : more) {
      // Two pongs were pushed but one answers for both, so later messages hold packets alone.
      EXPECT_TRUE(std::holds_alternative<Packet>(frame));
      ++packets;
    }
  }
  EXPECT_EQ(packets, 10);
}

TEST(Switchboard, TheLargestQueueGivesWayWhenTheTotalIsFull) {
  constexpr std::size_t kPacket = 1000;
  constexpr std::size_t kCost = kPacket + FairQueue::kPacketCost;
  // Room for two queues with one network and one sender each, plus ten packets. The small queue
  // keeps its three, so the large one ends with 10 - 3 = 7.
  constexpr std::size_t kBound =
      (FairQueue::kNetworkCost + FairQueue::kSenderCost) * 2 + kCost * 10;
  Switchboard board(kBound);
  Switchboard::Line small(board, id_of(1), kHome);
  Switchboard::Line large(board, id_of(2), kOffice);
  const Bytes packet(kPacket);
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(small.handle(Packet{id_of(1), packet}));
  for (int n = 0; n < 20; ++n) ASSERT_TRUE(large.handle(Packet{id_of(2), packet}));
  EXPECT_LE(board.queued_bytes(), kBound);

  Runtime runtime;
  const auto packets_for = [&](Switchboard::Line& line) {
    const auto message = runtime.block_on(timeout(0s, line.next_message()));
    return message ? parse_frames(message->value()).value().size() : 0;
  };
  EXPECT_EQ(packets_for(small), 3);
  EXPECT_EQ(packets_for(large), 7);
  EXPECT_EQ(board.queued_bytes(), 0);
}

TEST(Switchboard, AnswersAllThePingsThatWaitWithOnePong) {
  Switchboard board;
  Switchboard::Line line(board, id_of(1), kHome);
  for (int n = 0; n < 1000; ++n) ASSERT_TRUE(line.handle(Ping()));
  Runtime runtime;
  const Bytes message = runtime.block_on(line.next_message()).value();
  EXPECT_EQ(parse_frames(message).value().size(), 1);
  EXPECT_FALSE(runtime.block_on(timeout(0s, line.next_message())));
}

}  // namespace
}  // namespace velmorak::relay
