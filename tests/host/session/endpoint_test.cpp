#include <gtest/gtest.h>

#include "base/race.h"
#include "base/runtime.h"
#include "host/net/endpoint.h"
#include "support/endpoints.h"
#include "support/wait.h"

namespace velmorak::host {
namespace {

const SocketAddress kIpv4{IpAddress::v4({127, 0, 0, 1}), 0};
const SocketAddress kIpv6 = *SocketAddress::parse("[::1]:0");

p2p::Endpoint host_endpoint(std::vector<SocketAddress> sockets) {
  p2p::EndpointOptions options = net::endpoint_options(test::test_key(1), {});
  options.bind_addresses = std::move(sockets);
  return test::bind_endpoint(std::move(options));
}

TEST(HostEndpoint, AdvertisesThePortOfItsIpv4SocketAndNoneWithoutOne) {
  Runtime().call([] {
    EXPECT_EQ(net::ipv4_port(host_endpoint({kIpv6})), std::nullopt);
    const p2p::Endpoint both = host_endpoint({kIpv6, kIpv4});
    const auto sockets = both.bound_sockets();
    ASSERT_EQ(sockets.size(), 2u);
    EXPECT_EQ(net::ipv4_port(both), sockets[1].port);
  });
}

Task<> there_and_back(p2p::Connection from, p2p::Connection to) {
  co_await from.send_datagram(Bytes(1));
  co_await to.read_datagram();
}

Task<> viewer_gets_one_stream_at_a_time() {
  const p2p::Endpoint host = host_endpoint({kIpv4});
  const p2p::Endpoint viewer = test::bind_endpoint(test::loopback_options(2));
  const auto pair = co_await test::connect_pair(host, viewer);
  auto control = co_await pair.client.open_bi();
  const Bytes first_byte(1);
  co_await control->send.write_all(first_byte);
  const auto accepted = co_await pair.server.accept_bi();
  EXPECT_TRUE(accepted);

  // The viewer's second stream waits for a credit that the host does not grant, while a datagram
  // goes there and back.
  const auto second =
      co_await race(pair.client.open_bi(), there_and_back(pair.client, pair.server));
  EXPECT_EQ(second.index(), 1u);
}

TEST(HostEndpoint, AViewerGetsOneStreamAtATime) {
  EXPECT_TRUE(Runtime().block_on(timeout(test::kPatience, viewer_gets_one_stream_at_a_time())));
}

}  // namespace
}  // namespace velmorak::host
