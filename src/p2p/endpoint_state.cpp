#include "p2p/endpoint_state.h"

#include "p2p/address_discovery.h"

namespace velmorak::p2p {

namespace {

using Kind = ConnectionError::Kind;

constexpr std::size_t kMaxQueuedIncoming = 256;

std::unexpected<ConnectionError> failure(Kind kind, std::string detail = {}) {
  return std::unexpected(ConnectionError{kind, 0, std::move(detail)});
}

Task<std::optional<SocketAddress>> discover(EndpointState& endpoint, SocketAddress server) {
  // The server has no key that we know. Whoever could pose as it could as well change the address
  // on our packets, and an address counts for nothing until a probe has proved it.
  const auto state = endpoint.dial({{server}}, std::nullopt, std::string(kDiscoveryAlpn));
  if (!state) co_return std::nullopt;
  co_await (*state)->handshake();
  if (!(*state)->established()) co_return std::nullopt;
  co_return co_await read_observed_address(Connection(*state));
}

}  // namespace

EndpointState::EndpointState(EndpointOptions options, TlsIdentity identity)
    : options_(std::move(options)),
      identity_(std::move(identity)),
      transports_(options_.secret_key, options_.relay_mode,
                  {.on_packet = std::bind_front(&EndpointState::on_packet, this),
                   .on_room =
                       [this] {
                         for (const auto& [tag, connection] : connections_) connection->send_soon();
                       },
                   .on_relay_connected = [this] { on_relay_connected(); }}),
      own_addresses_(transports_,
                     {.discover = [this](SocketAddress server) { return discover(*this, server); },
                      .on_change = [this] { on_network_change(); }}) {}

EndpointState::~EndpointState() {
  for (const auto& [tag, connection] : connections_) connection->close_at_once();
}

Result<> EndpointState::open() { return transports_.open(options_.bind_addresses); }

void EndpointState::begin_close() {
  closing_ = true;
  for (const FirstPacket& first : std::exchange(incoming_, {})) refuse(first);
  for (const auto& [tag, connection] : connections_) connection->close(0);
  if (closed()) transports_.close();
  changed_.notify();
}

ConnectionResult<EndpointState::ConnectionPtr> EndpointState::dial(
    ConnectionState::Routes routes, std::optional<proto::EndpointId> peer,
    const std::string& alpn) {
  if (closing_) return failure(Kind::ClosedLocally);
  if (routes.addresses.empty()) return failure(Kind::Unreachable);
  auto session = QuicSession::dial(identity_, options_.transport, peer, alpn, Clock::now());
  if (!session) return failure(Kind::Transport, session.error().text);
  return add(*std::move(session), std::move(routes));
}

ConnectionResult<EndpointState::ConnectionPtr> EndpointState::accept(const FirstPacket& first) {
  if (closing_) {
    refuse(first);
    return failure(Kind::ClosedLocally);
  }
  if (!settle(first)) return failure(Kind::Transport, "it has been accepted on another route");
  auto session =
      QuicSession::accept(identity_, options_.transport, options_.alpns, first, Clock::now());
  if (!session) return failure(Kind::Transport, session.error().text);

  ConnectionPtr connection = add(*std::move(session), {{first.source}});
  aliases_[tag_of(first.destination_id)] = connection.get();
  aliases_[tag_of(first.original_id)] = connection.get();
  connection->receive(first.source, first.bytes);
  return connection;
}

std::optional<FirstPacket> EndpointState::next_incoming() {
  while (!incoming_.empty()) {
    FirstPacket first = std::move(incoming_.front());
    incoming_.pop_front();
    if (!find(tag_of(first.destination_id))) return first;
    settle(first);
  }
  return std::nullopt;
}

void EndpointState::retry(const FirstPacket& first) {
  const auto packet = doorkeeper_.retry(first, Clock::now());
  if (!packet) return refuse(first);
  if (settle(first)) reply(first, packet);
}

void EndpointState::refuse(const FirstPacket& first) {
  if (settle(first)) reply(first, Doorkeeper::refusal(first));
}

void EndpointState::on_packet(const TransportAddress& source, ByteView packet) {
  const auto tag = destination_tag(packet);
  if (!tag) return;
  if (ConnectionState* connection = find(*tag)) return connection->receive(source, packet);
  if (!options_.alpns.empty()) on_first_packet(source, packet);
}

void EndpointState::on_first_packet(const TransportAddress& source, ByteView packet) {
  if (incoming_.size() == kMaxQueuedIncoming) return;
  auto first = doorkeeper_.read(source, packet, Clock::now());
  if (!first || !undecided_.emplace(tag_of(first->destination_id), source).second) return;
  if (closing_ || first->token == FirstPacket::Token::Invalid) return refuse(*first);

  // The dialer has followed a retry, and so will never answer what we said to it on another route.
  if (const auto earlier = aliases_.find(tag_of(first->original_id));
      earlier != aliases_.end() && !earlier->second->established()) {
    earlier->second->close(0);
  }
  incoming_.push_back(*std::move(first));
  changed_.notify();
}

void EndpointState::on_relay_connected() {
  own_addresses_.discover();
  on_network_change();
  changed_.notify();
}

void EndpointState::on_network_change() {
  for (const auto& [tag, connection] : connections_) connection->note_network_change();
}

void EndpointState::on_gone(const ConnectionState& connection) {
  std::erase_if(aliases_, [&](const auto& alias) { return alias.second == &connection; });
  connections_.erase(ConnectionTag(connection.session().tag()));
  if (!closed()) return;
  transports_.close();
  changed_.notify();
}

EndpointState::ConnectionPtr EndpointState::add(std::unique_ptr<QuicSession> session,
                                                ConnectionState::Routes routes) {
  ConnectionState::Callbacks callbacks{.own_addresses = [this] { return own_addresses_.fresh(); },
                                       .on_gone = std::bind_front(&EndpointState::on_gone, this)};
  const auto connection = std::make_shared<ConnectionState>(std::move(session), std::move(routes),
                                                            transports_, std::move(callbacks));
  connections_.emplace(connection->session().tag(), connection);
  return {connection.get(), [connection](ConnectionState*) { connection->close(0); }};
}

ConnectionState* EndpointState::find(const ConnectionTag& tag) const {
  if (const auto own = connections_.find(tag); own != connections_.end()) return own->second.get();
  const auto alias = aliases_.find(tag);
  return alias == aliases_.end() ? nullptr : alias->second;
}

// A dialer sends the same first packet over all its routes. False when a copy that came another way
// has become a connection meanwhile, which an answer to this one would only disturb.
bool EndpointState::settle(const FirstPacket& first) {
  const ConnectionTag tag = tag_of(first.destination_id);
  undecided_.erase({tag, first.source});
  return !find(tag);
}

void EndpointState::reply(const FirstPacket& first, const std::optional<Bytes>& packet) {
  if (!packet) return;
  transports_.send(first.source, *packet);
  transports_.flush();
}

}  // namespace velmorak::p2p
