#include <gtest/gtest.h>

#include <boost/asio/write.hpp>

#include "base/race.h"
#include "p2p/relay/web_socket.h"
#include "relay/switchboard.h"
#include "support/relay_user.h"
#include "support/wait.h"

namespace velmorak::relay {
namespace {

using namespace p2p::relay;
using test::new_secret_key;
using test::RelayUser;
using test::TestRelay;

// A client that says whatever the test likes, step by step.
class Stranger {
 public:
  explicit Stranger(const TestRelay& relay) : relay_(relay) {
    tcp_.emplace(wait(connect_tcp({relay.address().ip}, relay.address().port)).value());
    tcp_->non_blocking(true);
  }

  ~Stranger() {
    runtime_.call([this] {
      tcp_.reset();
      socket_.reset();
    });
  }

  void send_without_tls(std::string_view text) {
    boost::asio::write(*tcp_, boost::asio::buffer(text));
  }

  Challenge upgrade() {
    const Url url = Url::parse(relay_.url().text).value();
    socket_.emplace(
        wait(WebSocket::connect(*std::move(tcp_), url, relay_.authority_pem())).value());
    return wait(socket_->expect<Challenge>()).value();
  }

  const SessionBinding& binding() const { return socket_->binding(); }

  void log_in(const p2p::SecretKey& key) {
    const Challenge challenge = upgrade();
    send(encode(Login::sign(key, challenge, binding())));
    wait(socket_->expect<Welcome>()).value();
  }

  // A write may fail because the relay has hung up already.
  void send(Bytes message) { (void)wait(socket_->write(std::move(message))); }
  Result<std::vector<Frame>> read() { return wait(socket_->read()); }

  bool is_hung_up_on() {
    if (socket_) return !read();
    return test::wait_until([this] {
      std::array<char, 64> ignored;
      boost::system::error_code error;
      tcp_->read_some(boost::asio::buffer(ignored), error);
      return error && error != boost::asio::error::would_block;
    });
  }

 private:
  template <class T>
  T wait(Task<T> task) {
    return runtime_.block_on(timeout(test::kPatience, std::move(task))).value();
  }

  const TestRelay& relay_;
  Runtime runtime_;
  std::optional<TcpSocket> tcp_;
  std::optional<WebSocket> socket_;
};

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

}  // namespace
}  // namespace velmorak::relay
