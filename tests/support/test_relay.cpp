/*
 * Runs a relay server on a runtime's thread, where it is started, queried and destroyed through
 * calls that wait for their result. The address it was given is kept in the options, so a restart
 * uses the same one.
 */
#include "support/test_relay.h"

#include <stdexcept>

namespace velmorak::test {

TestRelay::TestRelay(TestRelayOptions options) : options_(std::move(options)) {
  options_.certificate.names.push_back(describe(options_.address.ip));
  start();
}

proto::RelayUrl TestRelay::url() const {
  return proto::RelayUrl::parse(fmt::format("https://{}/", address())).value();
}

void TestRelay::stop() {
  runtime_.call([this] { server_.reset(); });
}

void TestRelay::start() {
  // Each start gets a new certificate from the same authority, so clients that trust the authority
  // accept the relay after a restart.
  const auto [chain, key] = authority_.issue(options_.certificate);
  const auto credentials = p2p::relay::TlsCredentials::for_server(chain, key).value();
  if (options_.adjust_credentials) options_.adjust_credentials(credentials);
  auto server = runtime_.call([&] {
    return relay::Server::start(
        {.address = options_.address, .credentials = credentials, .limits = options_.limits});
  });
  if (!server) throw std::runtime_error(server.error().text);
  options_.address = server_.emplace(*std::move(server)).address();
}

Sender<bool> TestRelay::stall() {
  auto [sender, receiver] = channel<bool>();
  // This occupies the relay's thread until the sender is used or gone. Let go of it before calling
  // `stop`, `start` or `queued_bytes`, which need that thread.
  runtime_.post([end = std::move(receiver)]() mutable { end.receive_blocking(); });
  return sender;
}

}  // namespace velmorak::test
