#include "p2p/endpoint.h"

#include "base/race.h"
#include "p2p/endpoint_state.h"

namespace velmorak::p2p {

// The packet, and the duty to decide on it.
struct IncomingState {
  std::shared_ptr<EndpointState> endpoint;
  FirstPacket first;
};

namespace {

// The tasks take it by value, since the object that made one may be gone when it starts.
using State = std::shared_ptr<EndpointState>;
using ConnectionPtr = EndpointState::ConnectionPtr;

// How long the remaining routes get once one has led to a failure.
constexpr Duration kSecondChance = 2s;

// A connection keeps its endpoint alive, and is closed before it lets go of it.
Connection make_connection(State endpoint, ConnectionPtr connection) {
  const auto both =
      std::make_shared<std::pair<State, ConnectionPtr>>(std::move(endpoint), std::move(connection));
  return Connection({both, both->second.get()});
}

ConnectionState::Routes routes_to(const proto::EndpointAddr& peer, Transports& transports) {
  ConnectionState::Routes routes;
  for (const SocketAddress& listed : peer.direct) {
    const SocketAddress address{listed.ip.unmapped(), listed.port};
    if (transports.can_reach(address)) routes.addresses.emplace_back(address);
  }
  for (const proto::RelayUrl& url : peer.relays) {
    if (auto lease = transports.use_relay(url)) {
      routes.addresses.emplace_back(RelayedAddress{url, peer.id});
      routes.leases.push_back(std::move(lease));
    }
  }
  return routes;
}

// An old address may belong to somebody else by now, whose quick answer must not hide the peer.
Task<ConnectionResult<Connection>> dial(State endpoint, proto::EndpointAddr peer,
                                        std::string alpn) {
  ConnectionState::Routes routes;
  if (!endpoint->closing()) routes = routes_to(peer, endpoint->transports());
  std::optional<ConnectionError> first_error;
  Instant deadline = Instant::max();
  for (;;) {
    const auto attempt = endpoint->dial(routes, peer.id, alpn);
    if (!attempt) co_return std::unexpected(first_error.value_or(attempt.error()));
    const ConnectionState& state = **attempt;
    co_await timeout_at(deadline, state.handshake());
    if (state.established()) co_return make_connection(endpoint, *attempt);

    if (!first_error) {
      first_error = state.error();
      deadline = Clock::now() + kSecondChance;
    }
    if (!state.error() || std::erase(routes.addresses, state.first_route()) == 0) {
      co_return std::unexpected(*first_error);
    }
  }
}

Task<ConnectionResult<Connection>> finish_handshake(ConnectionResult<Connection> connection,
                                                    const ConnectionState* state) {
  if (!connection) co_return connection;
  co_await state->handshake();
  if (!state->established()) co_return std::unexpected(*state->error());
  co_return connection;
}

Task<std::optional<Incoming>> next_incoming(State endpoint) {
  const Notifier& changed = endpoint->changed();
  while (!endpoint->closing()) {
    if (auto first = endpoint->next_incoming()) {
      co_return Incoming(std::make_unique<IncomingState>(endpoint, *std::move(first)));
    }
    co_await changed.changed_since(changed.version());
  }
  co_return std::nullopt;
}

Task<> wait_for_home_relay(State endpoint) {
  co_await endpoint->changed().until([&] { return endpoint->transports().home_relay(); });
}

Task<> close_endpoint(State endpoint) {
  endpoint->begin_close();
  co_await endpoint->changed().until([&] { return endpoint->closed(); });
}

}  // namespace

Incoming::Incoming(std::unique_ptr<IncomingState> state) : state_(std::move(state)) {}

Incoming::Incoming(Incoming&&) noexcept = default;

Incoming& Incoming::operator=(Incoming&& other) noexcept {
  const Incoming replaced(std::exchange(state_, std::move(other.state_)));
  return *this;
}

Incoming::~Incoming() {
  if (state_) std::move(*this).refuse();
}

const TransportAddress& Incoming::remote_address() const { return state_->first.source; }

bool Incoming::is_validated() const {
  return state_->first.token == FirstPacket::Token::Valid ||
         std::holds_alternative<RelayedAddress>(remote_address());
}

void Incoming::retry() && {
  const auto state = std::move(state_);
  state->endpoint->retry(state->first);
}

void Incoming::refuse() && {
  const auto state = std::move(state_);
  state->endpoint->refuse(state->first);
}

Task<ConnectionResult<Connection>> Incoming::accept() && {
  const auto state = std::move(state_);
  const auto accepted = state->endpoint->accept(state->first);
  if (!accepted) return finish_handshake(std::unexpected(accepted.error()), nullptr);
  return finish_handshake(make_connection(state->endpoint, *accepted), accepted->get());
}

Result<Endpoint> Endpoint::bind(EndpointOptions options) {
  ASSIGN_OR_RETURN(TlsIdentity identity, TlsIdentity::create(options.secret_key));
  auto state = std::make_shared<EndpointState>(std::move(options), std::move(identity));
  RETURN_IF_ERROR(state->open());
  return Endpoint(std::move(state));
}

Endpoint::Endpoint(State state) : state_(std::move(state)) {}

const proto::EndpointId& Endpoint::id() const { return state_->id(); }

proto::EndpointAddr Endpoint::addr() const {
  const std::vector<SocketAddress> direct = state_->own_addresses().fresh();
  proto::EndpointAddr addr{.id = id(), .direct = {direct.begin(), direct.end()}};
  if (const auto home = state_->transports().home_relay()) addr.relays.insert(*home);
  return addr;
}

std::vector<SocketAddress> Endpoint::bound_sockets() const {
  return state_->transports().bound_sockets();
}

Task<> Endpoint::online() const { return wait_for_home_relay(state_); }

Task<ConnectionResult<Connection>> Endpoint::connect(proto::EndpointAddr peer,
                                                     std::string alpn) const {
  return dial(state_, std::move(peer), std::move(alpn));
}

Task<std::optional<Incoming>> Endpoint::accept() const { return next_incoming(state_); }

Task<> Endpoint::close() const { return close_endpoint(state_); }

}  // namespace velmorak::p2p
