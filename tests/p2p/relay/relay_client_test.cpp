/*
 * Checks RelayClient against a relay on loopback: delivery, certificate checks, reconnecting, a
 * silent relay and destruction from within a callback. Most tests go through RelayUser, whose
 * next_status waits for the next change, true for connected and false for a lost connection or
 * failed attempt. The order of these calls matters, as each one consumes a status. The last test
 * checks the waits between attempts on their own, without a relay.
 */
#include "p2p/relay/relay_client.h"

#include <gtest/gtest.h>

#include "p2p/relay/backoff.h"
#include "support/relay_user.h"
#include "support/wait.h"

namespace velmorak::p2p {
namespace {

using test::RelayUser;
using test::TestRelay;
using Received = RelayUser::Received;

TEST(RelayClient, CarriesPacketsBothWaysAndNamesTheirSender) {
  const TestRelay relay;
  const auto by_name =
      proto::RelayUrl::parse(fmt::format("https://localhost:{}/r", relay.address().port));
  RelayUser alice({by_name.value(), test::new_secret_key(), relay.authority_pem()});
  // Alice has to be connected before Bob sends, or the relay would have nobody to deliver to.
  ASSERT_TRUE(alice.next_status());

  RelayUser bob(relay);
  // Bob's status is not awaited, so the client has to keep this packet until it is connected.
  bob.send(alice.id(), "sent while connecting");
  EXPECT_EQ(alice.next_packet(), (Received{bob.id(), "sent while connecting"}));

  // None of the first three arrives, and none costs the connection.
  const std::string largest(2048, 'x');
  alice.send(test::new_secret_key().id(), "for nobody");
  alice.send(bob.id(), "");
  // At 2049 bytes this is one over the limit, while the 2048 of the next packet just fit. As that
  // one is sent last, its arrival as Bob's first packet shows that the others were dropped and not
  // merely late.
  alice.send(bob.id(), largest + 'x');
  alice.send(bob.id(), largest);
  EXPECT_EQ(bob.next_packet(), (Received{alice.id(), largest}));
}

TEST(RelayClient, RefusesACertificateThatDoesNotProveTheRelay) {
  struct Case {
    const char* what;
    test::CertificateRequest certificate;
    // Left out, it means the authority that issued the relay's certificate, so that the
    // certificate itself is the only thing wrong. An empty string leaves just the system's
    // authorities.
    std::optional<std::string> authority_pem;
  };
  const Case cases[] = {
      {"no authority but the system's", {}, ""},
      {"another authority", {}, test::TestAuthority().pem()},
      {"an unreadable authority", {}, "junk"},
      {"another name", {.names = {"relay.example"}}},
      {"not for servers", {.for_server = false}},
  };
  for (const auto& [what, certificate, authority_pem] : cases) {
    const TestRelay relay({.certificate = certificate});
    const proto::RelayUrl url{fmt::format("https://localhost:{}/", relay.address().port)};
    RelayUser user({url, test::new_secret_key(), authority_pem.value_or(relay.authority_pem())});
    EXPECT_FALSE(user.next_status()) << what;
  }
}

TEST(RelayClient, ComesBackAfterTheRelayRestarts) {
  TestRelay relay;
  RelayUser user(relay);
  ASSERT_TRUE(user.next_status());
  relay.stop();
  EXPECT_FALSE(user.next_status());
  // The first false was the loss of the connection, this one is a failed attempt to restore it.
  EXPECT_FALSE(user.next_status()) << "an attempt while the relay is down";

  // Attempts may still fail while the relay starts, so statuses are skipped until one succeeds.
  // The same client then carries packets again.
  relay.start();
  while (!user.next_status()) continue;
  user.send(user.id(), "again");
  EXPECT_EQ(user.next_packet().packet, "again");
}

TEST(RelayClient, NoticesARelayThatStoppedAnswering) {
  TestRelay relay;
  RelayUser user(relay);
  ASSERT_TRUE(user.next_status());
  // Held to the end of the test. The connection stays open but silent, so only the check below can
  // reveal that the relay is gone.
  const auto stall = relay.stall();
  user.with_client(std::mem_fn(&RelayClient::check_connection));
  EXPECT_FALSE(user.next_status());
}

TEST(RelayClient, MayBeDestroyedByItsOwnCallback) {
  const TestRelay relay;
  const SecretKey key = test::new_secret_key();
  std::optional<RelayClient> client;
  std::atomic<int> calls = 0;
  const auto destroy = [&](auto&&...) {
    client.reset();
    ++calls;
  };
  // Declared last and so destroyed first, while `client` and `calls`, which the callback refers
  // to, still exist.
  Runtime runtime;
  runtime.call([&] {
    client.emplace(RelayClient::Options{relay.url(), key, relay.authority_pem()},
                   RelayClient::Callbacks{.on_packet = destroy});
    // Two packets, so that the second may already be waiting when the callback for the first
    // destroys the client. It must not lead to another call.
    client->send(key.id(), bytes_of("both in"));
    client->send(key.id(), bytes_of("one message"));
  });
  ASSERT_TRUE(test::wait_until([&] { return calls > 0; }));
  // Read on the runtime's own thread, after any callback that is still running there has finished.
  EXPECT_EQ(runtime.call([&] { return calls.load(); }), 1);
}

TEST(RelayBackoff, DoublesUpToALimitAndStartsOverOnlyAfterASteadyConnection) {
  relay::Backoff backoff;
  // With 1 as the second argument the full wait comes back: 250 ms doubled six times is 16 s,
  // where it stays.
  for (const Duration wait : {250ms, 500ms, 1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 16000ms}) {
    EXPECT_EQ(backoff.next(0s, 1), wait);
  }
  // With 0 it is half the full wait, 8 s of 16 s. A connection of one second has not reset the
  // doubling, but one of a minute does.
  EXPECT_EQ(backoff.next(1s, 0), 8s);
  EXPECT_EQ(backoff.next(1min, 1), 250ms);
}

}  // namespace
}  // namespace velmorak::p2p
