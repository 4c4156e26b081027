/*
 * Sets up the servers of a simulated Internet and the endpoints that use them. Each Node has a
 * runtime, created while inside its machine's network namespace, and the test's thread hands it
 * work through call, block_on and spawn. serve and dial both leave their connection in
 * connection_, which the echo and path checks then use.
 */
#include "p2p/linux/world.h"

#include "base/race.h"

namespace velmorak::test {

namespace {

Task<> stream_datagrams(p2p::Connection connection) {
  for (;;) {
    // Ten datagrams every 16 ms are 11,000 bytes, or about 5.5 Mbit/s.
    for (int i = 0; i < 10; ++i) co_await connection.send_datagram(numbered_bytes(1100));
    co_await sleep_for(16ms);
  }
}

}  // namespace

World::World(const IpAddress& server) {
  // Held to the end of the constructor, so that the relay, the runtime's thread and the discovery
  // socket all start inside the backbone's namespace.
  const auto visit = backbone().enter();
  relay_.emplace(TestRelayOptions{.address = {server, 443}});
  runtime_.emplace("discovery");
  runtime_->call([&] {
    discovery_ =
        p2p::AddressDiscoveryServer::bind({{server, p2p::RelayConfig::kAddressDiscoveryPort}})
            .value();
  });
}

World::~World() {
  // The server is destroyed on the runtime that it was made on, while that still runs.
  runtime_->call([this] { discovery_.reset(); });
}

p2p::RelayMode World::relay_mode() const { return {{{relay_->url()}}, relay_->authority_pem()}; }

Node::Node(const World& world, const NetworkNamespace& machine, std::uint8_t key) {
  const auto visit = machine.enter();
  runtime_.emplace("node");
  runtime_->call([&] {
    endpoint_ = bind_endpoint(
        {.secret_key = test_key(key), .alpns = {kTestAlpn}, .relay_mode = world.relay_mode()});
  });
}

Node::~Node() {
  runtime_->call([this] {
    // The job goes first because it uses the connection and the endpoint. All three must go before
    // the runtime does.
    job_.cancel();
    connection_.reset();
    endpoint_.reset();
  });
}

proto::EndpointAddr Node::serve() {
  runtime_->block_on(timeout(kPatience, endpoint_->online()));
  job_ = runtime_->spawn(accept_and_echo());
  return runtime_->call([this] { return endpoint_->addr(); });
}

Task<> Node::accept_and_echo() {
  JobSet echoes;
  for (;;) {
    const auto connection = co_await accept_next(*endpoint_);
    // A failed attempt does not stop the serving; only cancelling the job does.
    if (!connection) continue;
    connection_ = *connection;
    echoes.spawn(echo(*connection));
  }
}

bool Node::dial(const proto::EndpointAddr& peer) {
  auto dialed = runtime_->block_on(endpoint_->connect(peer, kTestAlpn));
  if (dialed) runtime_->call([&] { connection_ = *std::move(dialed); });
  return dialed.has_value();
}

bool Node::is_echoed(std::size_t size) {
  // Running out of time counts as a failed echo, because only a result of true compares equal.
  return runtime_->block_on(timeout(kPatience, test::is_echoed(*connection_, size))) == true;
}

// This uses the same job_ as serve, so a node can do just one of the two.
void Node::start_streaming() { job_ = runtime_->spawn(stream_datagrams(*connection_)); }

template <class Address>
bool Node::path_is() {
  return runtime_->call([this] {
    // Before there is a connection, the answer is false for either kind of address.
    return connection_ && std::holds_alternative<Address>(connection_->selected_path()->remote);
  });
}

bool Node::is_direct() { return path_is<SocketAddress>(); }

bool Node::is_relayed() { return path_is<p2p::RelayedAddress>(); }

}  // namespace velmorak::test
