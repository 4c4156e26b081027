#include "host/session/host_fixture.h"
#include "os/random.h"
#include "support/network_namespace.h"
#include "support/test_relay.h"

namespace velmorak::host {
namespace {

using RelayedViewer = HostFixture;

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
