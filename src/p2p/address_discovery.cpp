#include "p2p/address_discovery.h"

#include <set>

#include "base/race.h"
#include "p2p/path/message.h"
#include "p2p/random.h"

namespace velmorak::p2p {

namespace {

constexpr std::size_t kLongestAnswer = 1 + 16 + 2;

constexpr Duration kClientLimit = 3s;
constexpr std::size_t kMaxClients = 1024;
constexpr std::size_t kMaxClientsPerNetwork = 32;

// Counts a client among those that are being served, for as long as it lives.
class Seat {
 public:
  Seat(std::multiset<IpAddress>& seats, const IpAddress& network)
      : seats_(seats), place_(seats.insert(network)) {}
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;
  ~Seat() { seats_.erase(place_); }

 private:
  std::multiset<IpAddress>& seats_;
  std::multiset<IpAddress>::iterator place_;
};

Task<> answer(Incoming incoming, SocketAddress source) {
  const auto connection = co_await std::move(incoming).accept();
  if (!connection) co_return;
  auto stream = co_await connection->open_bi();
  if (!stream) co_return;
  Bytes bytes;
  append_address(bytes, source);
  const auto written = co_await stream->send.write_all(bytes);
  if (written) stream->send.finish();
}

Task<> serve_client(Incoming incoming, SocketAddress source, std::unique_ptr<Seat>) {
  co_await timeout(kClientLimit, answer(std::move(incoming), source));
}

Task<> serve(Endpoint endpoint) {
  std::multiset<IpAddress> seats;
  JobSet clients;
  for (;;) {
    auto incoming = co_await endpoint.accept();
    if (!incoming) co_return;
    const auto source = std::get<SocketAddress>(incoming->remote_address());
    const IpAddress network = source.ip.is_v4() ? source.ip : source.ip.prefix(64);
    if (!incoming->is_validated()) {
      std::move(*incoming).retry();
    } else if (seats.size() < kMaxClients && seats.count(network) < kMaxClientsPerNetwork) {
      clients.spawn(
          serve_client(*std::move(incoming), source, std::make_unique<Seat>(seats, network)));
    }
  }
}

}  // namespace

Task<std::optional<SocketAddress>> read_observed_address(Connection connection) {
  auto stream = co_await connection.accept_bi();
  if (!stream) co_return std::nullopt;
  Bytes bytes;
  while (bytes.size() < kLongestAnswer) {
    const auto chunk = co_await stream->recv.read_chunk(kLongestAnswer);
    if (!chunk || chunk->empty()) break;
    append(bytes, *chunk);
  }
  ByteView rest = bytes;
  co_return take_address(rest);
}

Result<AddressDiscoveryServer> AddressDiscoveryServer::bind(std::vector<SocketAddress> addresses) {
  ASSIGN_OR_RETURN(Endpoint endpoint,
                   Endpoint::bind({.secret_key = SecretKey(random_value<SecretKey::Seed>()),
                                   .alpns = {std::string(kDiscoveryAlpn)},
                                   .transport = {.max_bidi_streams = 0,
                                                 .stream_receive_window = 0,
                                                 .receive_window = 0,
                                                 .datagram_receive_buffer = 0},
                                   .bind_addresses = std::move(addresses)}));
  return AddressDiscoveryServer(std::move(endpoint));
}

AddressDiscoveryServer::AddressDiscoveryServer(Endpoint endpoint)
    : endpoint_(std::move(endpoint)), job_(spawn(serve(endpoint_))) {}

}  // namespace velmorak::p2p
