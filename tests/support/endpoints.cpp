/*
 * Builds connected endpoints on the loopback interface for tests. Options lead to a bound
 * endpoint, and a dial raced against an accept yields both ends of one connection. Setup errors
 * become exceptions, while accept_next and read_to_end hand theirs back as results.
 */
#include "support/endpoints.h"

#include <stdexcept>

#include "base/race.h"

namespace velmorak::test {

namespace {

template <class T, class E>
T value_of(Result<T, E> result) {
  if (!result) throw std::runtime_error(describe(result.error()));
  return *std::move(result);
}

Task<> accept_into(p2p::Endpoint server, std::optional<p2p::Connection>& accepted) {
  accepted = value_of(co_await accept_next(server));
  // Never finishes, so that an early accept cannot win the race in connect_pair and end the dial.
  co_await never();
}

}  // namespace

// The same number gives the same key, so endpoints that should differ need different numbers.
p2p::SecretKey test_key(std::uint8_t number) { return p2p::SecretKey({number}); }

p2p::EndpointOptions loopback_options(std::uint8_t key, const p2p::TransportConfig& transport) {
  // Port 0 lets the system pick a free port, so endpoints do not clash.
  return {.secret_key = test_key(key),
          .alpns = {kTestAlpn},
          .transport = transport,
          .bind_addresses = {{IpAddress::v4({127, 0, 0, 1}), 0}}};
}

p2p::Endpoint bind_endpoint(p2p::EndpointOptions options) {
  return value_of(p2p::Endpoint::bind(std::move(options)));
}

Task<p2p::ConnectionResult<p2p::Connection>> accept_next(p2p::Endpoint endpoint) {
  for (;;) {
    auto incoming = co_await endpoint.accept();
    if (!incoming) {
      co_return std::unexpected(p2p::ConnectionError{p2p::ConnectionError::Kind::ClosedLocally});
    }
    if (incoming->is_validated()) co_return co_await std::move(*incoming).accept();
    // An attempt that is not validated is told to retry, and the loop waits for the next one.
    std::move(*incoming).retry();
  }
}

Task<ConnectedPair> connect_pair(p2p::Endpoint server, p2p::Endpoint client,
                                 std::optional<proto::EndpointAddr> address) {
  // The server is always the first to know, since the client waits for its confirmation.
  std::optional<p2p::Connection> accepted;
  auto dialed = co_await race(client.connect(address.value_or(server.addr()), kTestAlpn),
                              accept_into(server, accepted));
  // Index 0 is the dial, the only side of the race that can finish; a failure on either side
  // throws.
  p2p::Connection connection = value_of(std::get<0>(std::move(dialed)));
  co_return ConnectedPair{accepted.value(), connection};
}

Task<ConnectedPair> connect_pair(const p2p::TransportConfig& server,
                                 const p2p::TransportConfig& client) {
  // Both configurations are read before this returns, and the task owns the endpoints, so the
  // arguments need not outlive the call.
  return connect_pair(bind_endpoint(loopback_options(1, server)),
                      bind_endpoint(loopback_options(2, client)));
}

Task<p2p::ConnectionResult<Bytes>> read_to_end(p2p::RecvStream stream) {
  Bytes all;
  for (;;) {
    const auto chunk = co_await stream.read_chunk(1 << 16);
    if (!chunk) co_return chunk;
    // An empty chunk marks the end of the stream. On an error, the bytes read so far are
    // discarded.
    if (chunk->empty()) co_return all;
    append(all, *chunk);
  }
}

}  // namespace velmorak::test
