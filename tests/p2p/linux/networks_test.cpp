/*
 * Puts a host and a viewer on simulated networks and checks that data flows, and whether it goes
 * directly or over the relay. World provides the routers, the relay and the address discovery, and
 * each Node is an endpoint on one of its machines. The first test goes through a table of router
 * pairs. The others change the network, or restart a relay or a host, under way and expect the
 * connection to follow. The last one uses loopback endpoints and a relay that stalls.
 */
#include "p2p/async_test.h"
#include "p2p/linux/world.h"

namespace velmorak::p2p {
namespace {

using test::Node;
using test::wait_until;
using test::World;
using enum test::Internet::Router;

enum class Route { Direct, Relayed };

// Each end chooses its path in its own time, so this waits until both report the expected one. An
// end without a connection counts as neither direct nor relayed.
bool both_take(Route route, Node& host, Node& viewer) {
  return wait_until([&] {
    return route == Route::Direct ? host.is_direct() && viewer.is_direct()
                                  : host.is_relayed() && viewer.is_relayed();
  });
}

struct Network {
  const char* name;
  World::Router host;
  // Nothing puts the viewer behind the host's router.
  std::optional<World::Router> viewer;
  Route route;
};

class Networks : public testing::TestWithParam<Network> {};

TEST_P(Networks, DataFlowsOverTheBestRoute) {
  const Network& network = GetParam();
  // Behind an IPv6-only router the relay and the discovery can be reached only if they have IPv6
  // addresses themselves.
  World world(network.host == Ipv6Firewall ? World::kServerV6 : World::kServerV4);
  const auto& router = world.add_router(network.host);
  Node host(world, world.add_machine(router), 1);
  // Without a router of its own the viewer becomes a second machine behind the host's, which makes
  // a shared LAN.
  Node viewer(world, network.viewer ? world.add_site(*network.viewer) : world.add_machine(router),
              2);

  ASSERT_TRUE(viewer.dial(host.serve()));
  // Hole punching gets its chance to pick a path that does not work.
  const Instant punched = Clock::now() + (network.route == Route::Relayed ? 1s : 0s);
  do {
    ASSERT_TRUE(viewer.is_echoed());
  } while (Clock::now() < punched);
  EXPECT_TRUE(both_take(network.route, host, viewer));
  EXPECT_TRUE(viewer.is_echoed());
}

// With random ports on one side only, the other can still answer to the address that it sees. With
// them on both sides neither can foresee where to send, so the relay has to carry the data. The
// empty prefix leaves just the row's name in the test's name.
INSTANTIATE_TEST_SUITE_P(
    , Networks,
    testing::Values(Network{"SameLan", HomeNat, std::nullopt, Route::Direct},
                    Network{"ViewerBehindNat", Open, HomeNat, Route::Direct},
                    Network{"HostBehindNat", HomeNat, Open, Route::Direct},
                    Network{"HostBehindRandomisingNat", RandomisingNat, Open, Route::Direct},
                    Network{"TwoHomeNats", HomeNat, HomeNat, Route::Direct},
                    Network{"TwoRandomisingNats", RandomisingNat, RandomisingNat, Route::Relayed},
                    Network{"UdpBlocked", HomeNat, UdpBlocked, Route::Relayed},
                    Network{"Ipv6Only", Ipv6Firewall, Ipv6Firewall, Route::Direct}),
    [](const auto& test) { return test.param.name; });

TEST(NetworkChange, AConnectionMovesToTheRelayAndBackWhenItsDirectPathIsCut) {
  // The second of these has never used the relay when it needs it.
  for (const World::Router router : {HomeNat, Open}) {
    World world;
    Node host(world, world.add_site(router), 1);
    Node viewer(world, world.add_site(HomeNat), 2);
    ASSERT_TRUE(viewer.dial(host.serve()));
    // Steady traffic runs throughout, so the cut hits a connection in use.
    viewer.start_streaming();
    // Being direct first is a precondition: otherwise the cut would have nothing to take away.
    ASSERT_TRUE(both_take(Route::Direct, host, viewer));

    world.cut_udp_between_sites(true);
    EXPECT_TRUE(viewer.is_echoed());
    EXPECT_TRUE(both_take(Route::Relayed, host, viewer));

    world.cut_udp_between_sites(false);
    EXPECT_TRUE(both_take(Route::Direct, host, viewer));
    // With the relay gone, an echo proves that the data really takes the direct path again.
    world.relay().stop();
    EXPECT_TRUE(viewer.is_echoed());
  }
}

TEST(NetworkChange, ARelayedConnectionOutlivesARestartOfTheRelay) {
  World world;
  Node host(world, world.add_site(HomeNat), 1);
  // With UDP blocked the viewer has nothing but the relay, so both ends must find their way back
  // to it.
  Node viewer(world, world.add_site(UdpBlocked), 2);
  ASSERT_TRUE(viewer.dial(host.serve()));
  viewer.start_streaming();

  world.relay().stop();
  world.relay().start();
  EXPECT_TRUE(viewer.is_echoed());
  EXPECT_TRUE(both_take(Route::Relayed, host, viewer));
}

TEST(NetworkChange, AHostThatRestartsOnANewPortIsReachedByItsOldTicket) {
  World world;
  const auto& machine = world.add_site(HomeNat);
  // This node is a temporary and is destroyed at the end of the line, so the ticket names a socket
  // that no longer exists. The next node has the same machine and key, hence the same id.
  const proto::EndpointAddr old_ticket = Node(world, machine, 1).serve();
  Node host(world, machine, 1);
  // This returns only once the host is online at its relay, by which the old ticket can still lead
  // to it.
  host.serve();

  Node viewer(world, world.add_site(HomeNat), 2);
  ASSERT_TRUE(viewer.dial(old_ticket));
  EXPECT_TRUE(both_take(Route::Direct, host, viewer));
  EXPECT_TRUE(viewer.is_echoed());
}

// Wine cannot show this, as it leaves the size of a socket's buffer to Linux.
ASYNC_TEST(NetworkChange, AStalledRelayShowsAsAFullSendBufferThatDrainsAfterwards) {
  test::TestRelay relay;
  EndpointOptions ipv4_only = test::loopback_options(1);
  EndpointOptions ipv6_only = test::loopback_options(2);
  // One end has only IPv4 and the other only IPv6, so no direct path can exist and everything goes
  // through the relay.
  ipv6_only.bind_addresses = {*SocketAddress::parse("[::1]:0")};
  ipv4_only.relay_mode = ipv6_only.relay_mode = {{{relay.url()}}, relay.authority_pem()};
  const Endpoint server = test::bind_endpoint(ipv4_only);
  co_await server.online();
  const auto pair = co_await test::connect_pair(server, test::bind_endpoint(ipv6_only));

  constexpr std::size_t kCount = 900;
  // Nothing is queued yet, so the free space now is the buffer's full capacity.
  const std::size_t capacity = pair.server.datagram_send_space();
  {
    const auto stalled = relay.stall();
    for (std::size_t i = 0; i < kCount; ++i) co_await pair.server.send_datagram(Bytes(1100));
    // The wait is not expected to succeed; it gives 300 ms for whatever can still leave. Of the
    // 990,000 bytes sent, more than 495,000 must then remain queued.
    co_await timeout(300ms, pair.server.wait_for_datagram_send_space(capacity));
    EXPECT_GT(capacity - pair.server.datagram_send_space(), kCount * 1100 / 2);
  }
  // The stall ended with the block above, so the buffer has to become empty again.
  co_await pair.server.wait_for_datagram_send_space(capacity);
}

}  // namespace
}  // namespace velmorak::p2p
