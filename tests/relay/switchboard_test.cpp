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

std::vector<std::pair<std::uint8_t, std::uint8_t>> packets_of(const Bytes& message) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> packets;
  const auto frames = parse_frames(message).value();
  for (const Frame& frame : frames) {
    const auto& packet = std::get<Packet>(frame);
    EXPECT_EQ(packet.peer, id_of(packet.payload[0]));
    packets.emplace_back(packet.payload[0], packet.payload[1]);
  }
  return packets;
}

TEST(FairQueue, SendersTakeTurnsAndEachKeepsItsOrder) {
  FairQueue queue;
  for (std::uint8_t n = 0; n < 3; ++n) queue.push(id_of(1), payload(1, n));
  queue.push(id_of(2), payload(2, 0));
  queue.push(id_of(3), payload(3, 0));
  queue.push(id_of(2), payload(2, 1));

  using Packets = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
  EXPECT_EQ(packets_of(queue.pop()), (Packets{{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 1}, {1, 2}}));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.cost(), 0);
}

TEST(FairQueue, DropsTheOldestPacketOfTheSenderThatHoldsTheMost) {
  FairQueue queue;
  queue.push(id_of(1), payload(1, 0));
  queue.push(id_of(2), payload(2, 0));
  queue.push(id_of(2), payload(2, 1));
  queue.push(id_of(1), payload(1, 1));
  queue.push(id_of(2), payload(2, 2));
  queue.drop();
  queue.drop();
  queue.drop();

  using Packets = std::vector<std::pair<std::uint8_t, std::uint8_t>>;
  EXPECT_EQ(packets_of(queue.pop()), (Packets{{1, 1}, {2, 2}}));
}

TEST(FairQueue, ChargesEachPacketAndSenderTheirBookkeeping) {
  FairQueue queue;
  queue.push(id_of(1), Bytes(1));
  queue.push(id_of(1), Bytes(100));
  queue.push(id_of(2), Bytes(1));
  EXPECT_EQ(queue.cost(), 2 * FairQueue::kSenderCost + 3 * FairQueue::kPacketCost + 102);
}

TEST(FairQueue, PacksAtMostAFullMessageAndAOwedPongFirst) {
  FairQueue queue;
  queue.push_pong();
  queue.push_pong();
  const Bytes big(kLargestPacket);
  for (int n = 0; n < 10; ++n) queue.push(id_of(1), big);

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
      EXPECT_TRUE(std::holds_alternative<Packet>(frame));
      ++packets;
    }
  }
  EXPECT_EQ(packets, 10);
}

TEST(Switchboard, TheLargestQueueGivesWayWhenTheTotalIsFull) {
  constexpr std::size_t kPacket = 1000;
  constexpr std::size_t kCost = kPacket + FairQueue::kPacketCost;
  Switchboard board(FairQueue::kSenderCost * 2 + kCost * 10);
  Switchboard::Line small(board, id_of(1));
  Switchboard::Line large(board, id_of(2));
  const Bytes packet(kPacket);
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(small.handle(Packet{id_of(1), packet}));
  for (int n = 0; n < 20; ++n) ASSERT_TRUE(large.handle(Packet{id_of(2), packet}));
  EXPECT_LE(board.queued_bytes(), FairQueue::kSenderCost * 2 + kCost * 10);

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
  Switchboard::Line line(board, id_of(1));
  for (int n = 0; n < 1000; ++n) ASSERT_TRUE(line.handle(Ping()));
  Runtime runtime;
  const Bytes message = runtime.block_on(line.next_message()).value();
  EXPECT_EQ(parse_frames(message).value().size(), 1);
  EXPECT_FALSE(runtime.block_on(timeout(0s, line.next_message())));
}

}  // namespace
}  // namespace velmorak::relay
