/*
 * Runs whole endpoints against a test relay on loopback: first how an endpoint learns the
 * addresses it publishes, then how a connection begins through a relay and moves to a direct path.
 * Both tests list a relay at port 9 that is not the one expected to carry traffic, so that the
 * right one must be found by other means. Changes that happen in the background are awaited by
 * polling every millisecond.
 */
#include "p2p/address_discovery.h"
#include "p2p/async_test.h"
#include "p2p/bad_link.h"
#include "p2p/echo.h"
#include "support/test_relay.h"

// What can be shown of relays on loopback, and so on both systems.

namespace velmorak::p2p {
namespace {

EndpointOptions options_with(const test::TestRelay& relay, std::uint8_t key) {
  EndpointOptions options = test::loopback_options(key);
  options.relay_mode = {{{relay.url()}}, relay.authority_pem()};
  return options;
}

// Needs a connection that has a selected path, since the path is dereferenced unchecked.
bool is_direct(const Connection& connection) {
  return std::holds_alternative<SocketAddress>(connection.selected_path()->remote);
}

ASYNC_TEST(Relayed, ATicketNamesTheHomeRelayAndTheAddressThatItSees) {
  const test::TestRelay relay;
  const auto discovery = AddressDiscoveryServer::bind({{relay.address().ip, 0}});
  // Stands between the endpoint and the discovery server, which therefore sees the translator's
  // address as the sender. The endpoint has no such address itself, so it can only learn it from
  // the server's answer.
  const test::BadLink translator(discovery->bound_sockets().front(), {});
  EndpointOptions options = options_with(relay, 1);
  options.relay_mode.relays = {{{"https://127.0.0.1:9/"}},
                               {relay.url(), translator.address().port}};
  const Endpoint endpoint = test::bind_endpoint(options);

  co_await endpoint.online();
  // Two relays are configured, but only the one that could be reached is published.
  EXPECT_EQ(endpoint.addr().relays, std::set{relay.url()});
  while (!endpoint.addr().direct.contains(translator.address())) co_await sleep_for(1ms);
}

ASYNC_TEST(Relayed, ADialerIsNamedByTheRelayOfTheTicketAndThenGoesDirect) {
  const test::TestRelay relay;
  const Endpoint server = test::bind_endpoint(options_with(relay, 1));
  co_await server.online();
  EndpointOptions elsewhere = options_with(relay, 2);
  // The client's own list lacks the server's relay, so it can know that one only from the ticket,
  // which holds no direct address either.
  elsewhere.relay_mode.relays = {{{"https://127.0.0.1:9/"}}};
  const Endpoint client = test::bind_endpoint(elsewhere);
  const proto::EndpointAddr ticket{.id = server.id(), .relays = {relay.url()}};

  {
    // The connect cannot complete before the server takes up the incoming connection, so accept
    // has to win the race, and its result is the one read. The block drops this attempt before the
    // echo server starts accepting.
    const auto first = co_await race(client.connect(ticket, test::kTestAlpn), server.accept());
    const Incoming& incoming = *std::get<1>(first);
    EXPECT_EQ(incoming.remote_address(),
              TransportAddress(RelayedAddress{relay.url(), client.id()}));
  }
  const Job serving = spawn(test::serve_echo(server));
  const auto connection = co_await client.connect(ticket, test::kTestAlpn);
  while (!is_direct(connection.value())) co_await sleep_for(1ms);
  // Sent only once the path is direct, so it shows that data still flows after the move.
  const bool echoed = co_await test::is_echoed(*connection, 100'000);
  EXPECT_TRUE(echoed);
}

}  // namespace
}  // namespace velmorak::p2p
