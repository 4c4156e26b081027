#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>

#include "base/race.h"
#include "p2p/relay/web_socket.h"
#include "relay/switchboard.h"
#include "support/network_namespace.h"
#include "support/relay_stranger.h"
#include "support/relay_user.h"
#include "support/wait.h"

namespace velmorak::relay {
namespace {

using namespace p2p::relay;
using test::full_message;
using test::new_secret_key;
using test::RelayUser;
using test::Stranger;
using test::TestRelay;

// Long enough that only the relay's judgement, and not its clock, can end a connection.
constexpr Limits kNoTimeouts{.handshake_timeout = 1h, .idle_timeout = 1h};

// Makes the relay's TLS handshakes wait while it is held, on whichever thread runs them: GnuTLS
// asks it for the status of the relay's certificate in each.
class HandshakeHold {
 public:
  class [[nodiscard]] Held {
   public:
    explicit Held(HandshakeHold& hold) : hold_(hold) { hold_.set(true); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { hold_.set(false); }

   private:
    HandshakeHold& hold_;
  };

  void install(const TlsCredentials& credentials) {
    gnutls_certificate_set_ocsp_status_request_function(credentials.get(), answer, this);
  }

  Held hold() { return Held(*this); }

  bool holds_one() {
    const std::scoped_lock lock(mutex_);
    return waiting_ > 0;
  }

  // The server names that the handshakes asked for, in the order the relay took them up.
  std::vector<std::string> names() {
    const std::scoped_lock lock(mutex_);
    return names_;
  }

 private:
  static int answer(gnutls_session_t session, void* self, gnutls_datum_t* /*response*/) {
    auto& hold = *static_cast<HandshakeHold*>(self);
    std::array<char, 256> name{};
    std::size_t size = name.size();
    unsigned type = 0;
    if (gnutls_server_name_get(session, name.data(), &size, &type, 0) < 0) size = 0;
    std::unique_lock lock(hold.mutex_);
    hold.names_.emplace_back(name.data(), size);
    ++hold.waiting_;
    hold.released_.wait(lock, [&] { return !hold.held_; });
    --hold.waiting_;
    return GNUTLS_E_NO_CERTIFICATE_STATUS;
  }

  void set(bool held) {
    {
      const std::scoped_lock lock(mutex_);
      held_ = held;
    }
    released_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  int waiting_ = 0;
  std::vector<std::string> names_;
};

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
      {"the id of the identity point, under which this signature holds for any text",
       [](Stranger& s) {
         s.upgrade();
         s.send(encode(Login{{{1}}, {1}}));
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

  // The limit goes on after the TLS handshake, with the login still to come.
  const TestRelay patient({.limits = {.handshake_timeout = 1s, .idle_timeout = 1h}});
  Stranger unknown(patient);
  unknown.upgrade();
  EXPECT_TRUE(unknown.is_hung_up_on());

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
    // One still in its handshake, and one that is past it.
    const Stranger first(relay);
    std::optional<Stranger> second(relay);
    second->log_in(new_secret_key());

    RelayUser third(relay);
    EXPECT_FALSE(third.next_status());
    second.reset();
    while (!third.next_status()) continue;
  }
}

TEST(RelayServer, TurnsAwayAnAddressThatComesTooOftenButNoOtherAddress) {
  Limits limits = kNoTimeouts;
  limits.arrivals_burst = 3;
  limits.arrivals_per_second = 1e-3;
  const TestRelay relay({.limits = limits});
  const IpAddress hasty = IpAddress::v4({127, 0, 0, 2});
  for (int n = 0; n < 3; ++n) Stranger(relay, hasty).upgrade();

  Stranger turned_away(relay, hasty);
  EXPECT_TRUE(turned_away.is_hung_up_on());
  Stranger(relay, IpAddress::v4({127, 0, 0, 3})).log_in(new_secret_key());
}

TEST(RelayServer, AHandshakeThatTakesLongDelaysNoPackets) {
  HandshakeHold handshakes;
  const TestRelay relay({.limits = kNoTimeouts, .adjust_credentials = [&](const auto& credentials) {
                           handshakes.install(credentials);
                         }});
  RelayUser sender(relay);
  RelayUser receiver(relay);
  ASSERT_TRUE(sender.next_status());
  ASSERT_TRUE(receiver.next_status());

  std::future<void> stranger;
  const auto held = handshakes.hold();
  stranger = std::async(std::launch::async, [&] { Stranger(relay).upgrade(); });
  ASSERT_TRUE(test::wait_until([&] { return handshakes.holds_one(); }));
  sender.send(receiver.id(), "past the handshake");
  EXPECT_EQ(receiver.next_packet().packet, "past the handshake");
}

TEST(RelayServer, HandshakesFromManyAddressesOfOneNetworkTakeTurnsWithThoseOfAnother) {
  // Anyone with a /48 has 65,536 /64s.
  const test::NetworkNamespace machine;
  const auto visit = machine.enter();
  machine.shell("ip -6 route add local 2001:db8:1::/48 dev lo");
  constexpr int kFlood = 40;
  const auto hello = [](const std::string& name) {
    const Bytes bytes = test::record_client_hello(name);
    return std::string(bytes.begin(), bytes.end());
  };

  // The flood's connections wait for their handshakes in the relay, or to be accepted.
  for (const bool accepted : {true, false}) {
    HandshakeHold handshakes;
    const TestRelay relay(
        {.address = {IpAddress::parse("::1").value(), 0},
         .limits = kNoTimeouts,
         .adjust_credentials = [&](const auto& credentials) { handshakes.install(credentials); }});
    std::vector<std::unique_ptr<Stranger>> flood;
    const auto connect_flood = [&] {
      for (std::uint8_t n = 0; n < kFlood; ++n) {
        flood.push_back(std::make_unique<Stranger>(
            relay, IpAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, n, 0, 0, 0, 0, 0, 0, 0, 1})));
      }
    };
    if (accepted) {
      connect_flood();
      // By the end of a handshake, the relay has taken the connections that came before.
      Stranger(relay).upgrade();
    }

    // All the flood's ClientHellos wait while the relay is busy, and then another network's.
    std::future<void> busy;
    std::optional<Stranger> other_network;
    {
      const auto held = handshakes.hold();
      busy = std::async(std::launch::async, [&] { Stranger(relay).upgrade(); });
      ASSERT_TRUE(test::wait_until([&] { return handshakes.holds_one(); }));
      if (!accepted) connect_flood();
      const std::string replayed = hello("flood.invalid");
      for (const auto& stranger : flood) stranger->send_without_tls(replayed);
      other_network.emplace(relay).send_without_tls(hello("other.invalid"));
      ASSERT_TRUE(test::wait_until([&] {
        return other_network->is_delivered() &&
               std::ranges::all_of(flood, [](const auto& s) { return s->is_delivered(); });
      }));
    }
    busy.get();

    for (const auto& stranger : flood) EXPECT_TRUE(stranger->hears_back());
    // The ServerHello may leave before the status of the certificate is asked for.
    ASSERT_TRUE(test::wait_until(
        [&] { return std::ranges::count(handshakes.names(), "flood.invalid") == kFlood; }));
    const std::vector<std::string> names = handshakes.names();
    const auto other = std::ranges::find(names, "other.invalid");
    ASSERT_NE(other, names.end());
    EXPECT_LT(std::count(names.begin(), other, "flood.invalid"), kFlood / 4)
        << "the other network waited behind the flood, accepted: " << accepted;
  }
}

TEST(RelayServer, NamesNoLibraryToAnyone) {
  const TestRelay relay({.limits = kNoTimeouts});
  const std::pair<const char*, std::string_view> requests[] = {
      {"a plain GET", "GET / HTTP/1.1\r\nHost: relay\r\n\r\n"},
      {"an old GET", "GET / HTTP/1.0\r\n\r\n"},
      {"an upgrade",
       "GET / HTTP/1.1\r\nHost: relay\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"},
  };
  for (const auto& [what, request] : requests) {
    Stranger stranger(relay);
    std::string answer = stranger.ask_over_tls(request);
    std::ranges::transform(answer, answer.begin(), [](char c) { return std::tolower(c); });
    EXPECT_THAT(answer, testing::StartsWith("http/1.")) << what;
    EXPECT_THAT(answer, testing::Not(testing::HasSubstr("beast"))) << what;
    EXPECT_THAT(answer, testing::Not(testing::HasSubstr("boost"))) << what;
  }
}

TEST(RelayServer, NewestConnectionOfAnIdGetsItsPacketsUntilItEnds) {
  const p2p::SecretKey key = new_secret_key();
  const Packet packet{key.id(), bytes_of("hello")};
  Switchboard board;
  const IpAddress network = IpAddress::v4({192, 0, 2, 1});
  Switchboard::Line older(board, key.id(), network);
  std::optional<Switchboard::Line> newer(std::in_place, board, key.id(), network);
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

// Twice what one queue holds, in full messages of `packet`.
void overflow_a_queue(Stranger& flooder, const Packet& packet) {
  const Bytes message = full_message(packet);
  for (std::size_t sent = 0; sent < 2 * Switchboard::kMostQueued; sent += message.size()) {
    flooder.send(message);
  }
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
    overflow_a_queue(flooder, Packet{key.id(), Bytes(kLargestPacket)});
  }
  RelayUser honest(relay);
  ASSERT_TRUE(honest.next_status());
  honest.send(honest.id(), "still there");
  EXPECT_EQ(honest.next_packet().packet, "still there");
  EXPECT_GT(relay.queued_bytes(), kTotal / 2);
  EXPECT_LE(relay.queued_bytes(), kTotal);
}

// However many ids he logs in from his address, a stranger gets one share of a receiver. Beside an
// honest sender on the same address, he loses his own packets first still.
TEST(RelayServer, AStrangerWhoFloodsAReceiverLosesOnlyHisOwnPacketsUnderAnyNumberOfIds) {
  constexpr int kPackets = 50;
  const TestRelay relay({.limits = kNoTimeouts});
  const IpAddress honest_address = IpAddress::v4({127, 0, 0, 2});
  const struct {
    int ids;
    IpAddress from;
  } cases[] = {
      {1, honest_address}, {1, IpAddress::v4({127, 0, 0, 3})}, {10, IpAddress::v4({127, 0, 0, 3})}};
  for (const auto& [ids, from] : cases) {
    const p2p::SecretKey receiver_key = new_secret_key();
    Stranger receiver(relay);
    receiver.log_in(receiver_key);
    std::vector<std::unique_ptr<Stranger>> flooders;
    for (int n = 0; n < ids; ++n) {
      flooders.push_back(std::make_unique<Stranger>(relay, from));
      flooders.back()->log_in(new_secret_key());
    }
    // Together they send what one flooder would, in turns, so that each holds a share of it.
    const Bytes flood = full_message(Packet{receiver_key.id(), Bytes(kLargestPacket)});
    const auto overflow_the_queue = [&] {
      for (std::size_t sent = 0; sent < 2 * Switchboard::kMostQueued;) {
        for (const auto& flooder : flooders) {
          flooder->send(flood);
          sent += flood.size();
        }
      }
    };

    overflow_the_queue();
    const p2p::SecretKey honest_key = new_secret_key();
    Stranger honest(relay, honest_address);
    honest.log_in(honest_key);
    for (int n = 0; n < kPackets; ++n) {
      honest.send(encode(Packet{receiver_key.id(), to_bytes(bytes_of(fmt::format("{:1000}", n)))}));
    }
    overflow_the_queue();

    // The newest of the honest packets is there whatever became of the others.
    std::vector<int> numbers;
    while (numbers.empty() || numbers.back() != kPackets - 1) {
      const std::vector<Frame> frames = receiver.read().value();
      for (const Frame& frame : frames) {
        const auto& packet = std::get<Packet>(frame);
        if (packet.peer != honest_key.id()) continue;
        numbers.push_back(std::stoi(std::string(text_of(packet.payload))));
      }
    }
    std::vector<int> all(kPackets);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(numbers, all) << ids << " ids from " << describe(from);
  }
}

// The relay reads its clients in turns by network: a sender from an address of its own waits for
// one turn of the flood's network, not for one of each connection of the flood. Everything waits in
// the system while the relay stalls, and the receiver, which reads throughout, counts the flood's
// packets that came before the last of the honest burst.
TEST(RelayServer, ASenderFromAnotherNetworkIsReadBetweenTheRecordsOfAFloodFromOneAddress) {
  constexpr int kFlooders = 64;
  constexpr int kFloodPerFlooder = 4;
  constexpr int kBurst = 8;
  // A message of one packet travels in one record, and the whole flood fits the receiver's queue.
  constexpr std::size_t kPayload = 900;
  TestRelay relay({.limits = kNoTimeouts});
  const p2p::SecretKey receiver_key = new_secret_key();
  Stranger receiver(relay, IpAddress::v4({127, 0, 0, 3}));
  receiver.log_in(receiver_key);
  const p2p::SecretKey honest_key = new_secret_key();
  Stranger honest(relay, IpAddress::v4({127, 0, 0, 2}));
  honest.log_in(honest_key);
  std::vector<std::unique_ptr<Stranger>> flooders;
  for (int n = 0; n < kFlooders; ++n) {
    flooders.push_back(std::make_unique<Stranger>(relay, IpAddress::v4({127, 0, 0, 1})));
    flooders.back()->log_in(new_secret_key());
  }

  {
    const auto stalled = relay.stall();
    const Bytes flood = encode(Packet{receiver_key.id(), Bytes(kPayload)});
    for (int m = 0; m < kFloodPerFlooder; ++m) {
      for (const auto& flooder : flooders) flooder->send(flood);
    }
    // On loopback, what a write hands the system is in the relay's socket when the write returns.
    for (int n = 0; n < kBurst; ++n)
      honest.send(encode(Packet{receiver_key.id(), Bytes(kPayload)}));
  }

  int honest_packets = 0;
  int flood_before = 0;
  while (honest_packets < kBurst) {
    const std::vector<Frame> frames = receiver.read().value();
    for (const Frame& frame : frames) {
      if (std::get<Packet>(frame).peer == honest_key.id()) {
        ++honest_packets;
      } else if (honest_packets < kBurst) {
        ++flood_before;
      }
    }
  }
  // In turns, the burst waits for one or two of the flood's turns, then is read a record each time
  // round the event loop, while a turn goes to one flooder each time round: 44 or 52 packets. Read
  // in the order they became ready, the whole flood comes before the burst's last record, and the
  // receiver's queue, fair between networks, hides half of it: 112 or more.
  EXPECT_LT(flood_before, kFloodPerFlooder * kBurst * 2) << "of " << kFlooders * kFloodPerFlooder;
}

TEST(RelayServer, AnswersAMessageOfThousandsOfPingsWithOnePong) {
  const TestRelay relay({.limits = kNoTimeouts});
  const p2p::SecretKey key = new_secret_key();
  Stranger client(relay);
  client.log_in(key);
  client.send(full_message(Ping()));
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
