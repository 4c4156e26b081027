#include <list>

#include "host/session/host_fixture.h"
#include "os/random.h"
#include "support/network_namespace.h"
#include "support/test_relay.h"

// Wine sends from 127.0.0.1 whichever loopback address is bound, and has no network namespaces.

namespace velmorak::host {
namespace {

using Flood = HostFixture;
using RelayedViewer = HostFixture;

TEST_F(Flood, OfStrangersDisturbsNeitherARunningSessionNorItsReturn) {
  admit(viewer_);
  viewer_.send({proto::SelectDisplay{1}});
  viewer_.next_frame();

  std::list<ScriptedViewer> waiting;
  for (std::uint8_t machine = 10; machine < 14; ++machine) {
    waiting.emplace_back(machine).connect(host_.addr(), {hello()});
    ASSERT_TRUE(logged("hello from an unpaired device", static_cast<int>(waiting.size())));
  }

  std::atomic<int> attempts = 0;
  std::vector<std::jthread> flood;
  for (std::uint8_t machine = 20; machine < 40; ++machine) {
    flood.emplace_back([&, machine] {
      ScriptedViewer stranger(machine);
      for (int i = 0; i < 5; ++i, ++attempts) {
        if (!stranger.dial(host_.addr())) continue;
        stranger.send({hello(), proto::Key{}});
        EXPECT_EQ(stranger.ending(), "closed 1");
      }
    });
  }
  do {
    viewer_.send({proto::RequestKeyframe{}});
    viewer_.next_frame();
    viewer_.ping();
  } while (attempts < 50);
  admit(viewer_);
  flood.clear();
  EXPECT_EQ(host_.input(), "ReleaseAll");

  waiting.pop_front();
  ASSERT_TRUE(logged("disconnected", 2));
  ScriptedViewer newcomer(2);
  ask(newcomer);
}

// The host's socket is on loopback, so from another machine only the relay leads to it.
TEST_F(RelayedViewer, IsNeverLocalButPairsByLinkAndComesBack) {
  const test::NetworkNamespace office, away;
  office.connect("wan", away, "wan");
  office.shell("ip address add 192.0.2.1/24 dev wan");
  away.shell("ip address add 192.0.2.2/24 dev wan");

  const auto in_the_office = office.enter();
  const test::TestRelay relay({.address = {IpAddress::v4({192, 0, 2, 1}), 0}});
  host_.relay_mode = {{{relay.url()}}, relay.authority_pem()};
  host_.start();
  const proto::EndpointAddr host{.id = host_.addr().id, .relays = {relay.url()}};

  const auto on_the_road = away.enter();
  ScriptedViewer viewer(
      {.secret_key = p2p::SecretKey(os::random_bytes_32()), .relay_mode = host_.relay_mode});
  viewer.connect(host, {hello(), pair_request(viewer)});
  EXPECT_EQ(viewer.ending(), "closed 0");
  EXPECT_TRUE(logged("unknown peer, no pairing offer or request"));

  const proto::Message link = open_link();
  viewer.connect(host, {hello(), pair_request(viewer)});
  EXPECT_EQ(viewer.ending(), "closed 0");
  EXPECT_TRUE(logged("refusal=NotLocal"));

  viewer.connect(host, {hello(), link});
  host_.next_prompt().answer.send(PairingAnswer::Allow);
  viewer.expect<proto::Hello>();
  viewer.expect<proto::Paired>();

  viewer.connect(host, {hello(), proto::SelectDisplay{1}});
  EXPECT_TRUE(viewer.next_frame().header.is_keyframe);
}

}  // namespace
}  // namespace velmorak::host
