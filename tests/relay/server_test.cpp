#include <gtest/gtest.h>

#include <numeric>

#include "base/race.h"
#include "p2p/relay/web_socket.h"
#include "relay/switchboard.h"
#include "support/relay_stranger.h"
#include "support/relay_user.h"
#include "support/wait.h"

namespace velmorak::relay {
namespace {

using namespace p2p::relay;
using test::new_secret_key;
using test::RelayUser;
using test::Stranger;
using test::TestRelay;

// Long enough that only the relay's judgement, and not its clock, can end a connection.
constexpr Limits kNoTimeouts{.handshake_timeout = 1h, .idle_timeout = 1h};

TEST(RelayServer, BadInputCostsOnlyTheConnectionThatSentIt) {
  const TestRelay relay({.limits = kNoTimeouts});
  const p2p::SecretKey victim_key = new_secret_key();
  RelayUser victim(relay, victim_key);
  ASSERT_TRUE(victim.next_status());

  const Bytes payload(kLargestPacket + 1, 'x');
  const Bytes packet = encode(Packet{victim.id(), bytes_of("intruder")});
  const auto once_logged_in = [](Bytes message) {
    return [message](Stranger& s) {
      s.log_in(new_secret_key());
      s.send(message);
    };
  };
  Bytes oversized;
  while (oversized.size() <= kLargestMessage) append(oversized, packet);

  const std::pair<const char*, std::function<void(Stranger&)>> cases[] = {
      {"no TLS", [](Stranger& s) { s.send_without_tls("GET / HTTP/1.1\r\n\r\n"); }},
      {"a packet before the login", [&](Stranger& s) { s.upgrade(), s.send(packet); }},
      {"a borrowed id",
       [&](Stranger& s) {
         const Challenge challenge = s.upgrade();
         s.send(encode(
             Login{victim.id(), Login::sign(new_secret_key(), challenge, s.binding()).signature}));
       }},
      {"another challenge",
       [&](Stranger& s) {
         s.upgrade();
         s.send(encode(Login::sign(victim_key, Challenge(), s.binding())));
       }},
      {"a login that a dishonest relay obtained for this challenge",
       [&](Stranger& s) {
         const TestRelay dishonest;
         Stranger its_client(dishonest);
         its_client.upgrade();
         s.send(encode(Login::sign(victim_key, s.upgrade(), its_client.binding())));
       }},
      {"a second login", once_logged_in(encode(Login{victim.id()}))},
      {"an empty message", once_logged_in({})},
      {"an unknown frame", once_logged_in({200, 0, 0})},
      {"a truncated frame", once_logged_in(Bytes(packet.begin(), packet.end() - 1))},
      {"an empty packet", once_logged_in(encode(Packet{victim.id()}))},
      {"an oversized packet", once_logged_in(encode(Packet{victim.id(), payload}))},
      {"an oversized message", once_logged_in(oversized)},
  };
  for (const auto& [what, misbehave] : cases) {
    Stranger stranger(relay);
    misbehave(stranger);
    EXPECT_TRUE(stranger.is_hung_up_on()) << what;
    victim.send(victim.id(), what);
    ASSERT_EQ(victim.next_packet().packet, what);
  }
}

TEST(RelayServer, HangsUpOnStalledHandshakesAndSilentClients) {
  const TestRelay impatient({.limits = {.handshake_timeout = 100ms, .idle_timeout = 1h}});
  Stranger stalled(impatient);
  stalled.send_without_tls("\x16\x03");
  EXPECT_TRUE(stalled.is_hung_up_on());

  const TestRelay relay({.limits = {.handshake_timeout = 1h, .idle_timeout = 100ms}});
  Stranger silent(relay);
  silent.log_in(new_secret_key());
  EXPECT_TRUE(silent.is_hung_up_on());
}

TEST(RelayServer, TurnsClientsAwayAtEitherLimitUntilOneLeaves) {
  for (std::size_t Limits::*const limit : {&Limits::clients, &Limits::clients_per_address}) {
    Limits limits = kNoTimeouts;
    limits.*limit = 2;
    const TestRelay relay({.limits = limits});
    const Stranger first(relay);
    std::optional<Stranger> second(relay);

    RelayUser third(relay);
    EXPECT_FALSE(third.next_status());
    second.reset();
    while (!third.next_status()) continue;
  }
}

TEST(RelayServer, NewestConnectionOfAnIdGetsItsPacketsUntilItEnds) {
  const p2p::SecretKey key = new_secret_key();
  const Packet packet{key.id(), bytes_of("hello")};
  Switchboard board;
  Switchboard::Line older(board, key.id());
  std::optional<Switchboard::Line> newer(std::in_place, board, key.id());
  Runtime runtime;
  const auto has_message = [&](Switchboard::Line& line) {
    return runtime.block_on(timeout(0s, line.next_message())).has_value();
  };

  ASSERT_TRUE(older.handle(packet));
  EXPECT_FALSE(has_message(older));
  EXPECT_TRUE(has_message(*newer));
  newer.reset();
  ASSERT_TRUE(older.handle(packet));
  EXPECT_TRUE(has_message(older));
}

TEST(RelayServer, SlowReaderLosesItsOldestPacketsAndDelaysNobody) {
  constexpr int kPackets = 2000;
  const TestRelay relay({.limits = kNoTimeouts});
  const p2p::SecretKey slow_key = new_secret_key();
  Stranger slow(relay);
  slow.log_in(slow_key);

  RelayUser sender(relay);
  ASSERT_TRUE(sender.next_status());
  for (int n = 1; n <= kPackets; ++n) sender.send(slow_key.id(), fmt::format("{:2000}", n));
  sender.send(sender.id(), "not held up");
  EXPECT_EQ(sender.next_packet().packet, "not held up");

  std::vector<int> numbers;
  while (numbers.empty() || numbers.back() != kPackets) {
    const std::vector<Frame> frames = slow.read().value();
    for (const Frame& frame : frames) {
      numbers.push_back(std::stoi(std::string(text_of(std::get<Packet>(frame).payload))));
    }
  }
  EXPECT_LT(numbers.size(), kPackets / 4);
  EXPECT_TRUE(std::ranges::is_sorted(numbers));
  EXPECT_EQ(numbers.end()[-100], kPackets - 99) << "the newest are all there";
}

// As many packets as a message holds.
Bytes full_message(const Packet& packet) {
  const Bytes one = encode(packet);
  Bytes message;
  while (message.size() + one.size() <= kLargestMessage) append(message, one);
  return message;
}

TEST(RelayServer, FloodsOfClientsThatNeverReadStayWithinTheTotalForQueues) {
  constexpr std::size_t kTotal = 1 << 20;
  constexpr int kFlooders = 8;
  Limits limits = kNoTimeouts;
  limits.queued_bytes = kTotal;
  TestRelay relay({.limits = limits});
  std::vector<std::unique_ptr<Stranger>> flooders;
  for (int n = 0; n < kFlooders; ++n) {
    const p2p::SecretKey key = new_secret_key();
    Stranger& flooder = *flooders.emplace_back(std::make_unique<Stranger>(relay));
    flooder.log_in(key);
    const Bytes message = full_message(Packet{key.id(), Bytes(kLargestPacket)});
    for (std::size_t sent = 0; sent < 2 * Switchboard::kMostQueued; sent += message.size()) {
      flooder.send(message);
    }
  }
  RelayUser honest(relay);
  ASSERT_TRUE(honest.next_status());
  honest.send(honest.id(), "still there");
  EXPECT_EQ(honest.next_packet().packet, "still there");
  EXPECT_GT(relay.queued_bytes(), kTotal / 2);
  EXPECT_LE(relay.queued_bytes(), kTotal);
}

TEST(RelayServer, AStrangerWhoFloodsAReceiverLosesOnlyHisOwnPackets) {
  constexpr int kPackets = 50;
  const TestRelay relay({.limits = kNoTimeouts});
  const p2p::SecretKey receiver_key = new_secret_key();
  Stranger receiver(relay);
  receiver.log_in(receiver_key);
  Stranger flooder(relay);
  flooder.log_in(new_secret_key());
  const Bytes flood = full_message(Packet{receiver_key.id(), Bytes(kLargestPacket)});
  const auto send_flood = [&] {
    for (std::size_t sent = 0; sent < 2 * Switchboard::kMostQueued; sent += flood.size()) {
      flooder.send(flood);
    }
  };

  send_flood();
  const p2p::SecretKey honest_key = new_secret_key();
  Stranger honest(relay);
  honest.log_in(honest_key);
  for (int n = 0; n < kPackets; ++n) {
    honest.send(encode(Packet{receiver_key.id(), to_bytes(bytes_of(fmt::format("{:1000}", n)))}));
  }
  send_flood();

  std::vector<int> numbers;
  while (numbers.size() < kPackets) {
    const std::vector<Frame> frames = receiver.read().value();
    for (const Frame& frame : frames) {
      const auto& packet = std::get<Packet>(frame);
      if (packet.peer != honest_key.id()) continue;
      numbers.push_back(std::stoi(std::string(text_of(packet.payload))));
    }
  }
  std::vector<int> all(kPackets);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(numbers, all);
}

TEST(RelayServer, AnswersAMessageOfThousandsOfPingsWithOnePong) {
  const TestRelay relay({.limits = kNoTimeouts});
  const p2p::SecretKey key = new_secret_key();
  Stranger client(relay);
  client.log_in(key);
  Bytes pings;
  while (pings.size() < kLargestMessage - 3) append(pings, encode(Ping()));
  client.send(pings);
  client.send(encode(Packet{key.id(), bytes_of("after the pings")}));

  int pongs = 0;
  for (bool after = false; !after;) {
    const std::vector<Frame> frames = client.read().value();
    for (const Frame& frame : frames) {
      pongs += std::holds_alternative<Pong>(frame);
      after = after || std::holds_alternative<Packet>(frame);
    }
  }
  EXPECT_EQ(pongs, 1);
}

}  // namespace
}  // namespace velmorak::relay
