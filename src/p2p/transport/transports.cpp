/*
 * Routes each outgoing packet to a UDP socket or a relay by the kind of its destination, and
 * passes what arrives to one set of callbacks. `open` comes first: it binds the sockets and leases
 * the listed relays, whose status reports then choose the home relay. The relay map holds weak
 * references only, so a relay lives as long as somebody holds its lease, or until `close`.
 */
#include "p2p/transport/transports.h"

#include <algorithm>

#include "os/adapters.h"

namespace velmorak::p2p {

namespace {

// Loopback is of use only on a machine that has nothing else. A link-local IPv6 address means
// nothing without its scope, which neither a ticket nor a candidate carries.
std::vector<IpAddress> machine_addresses() {
  std::vector<IpAddress> addresses;
  // A failure to list the interfaces counts as having none.
  for (const auto& found :
       os::interface_addresses().value_or(std::vector<os::InterfaceAddress>{})) {
    if (found.is_up && !(found.address.is_v6() && found.address.is_link_local())) {
      addresses.push_back(found.address);
    }
  }
  if (!std::ranges::all_of(addresses, &IpAddress::is_loopback)) {
    std::erase_if(addresses, std::mem_fn(&IpAddress::is_loopback));
  }
  return addresses;
}

}  // namespace

Transports::Transports(SecretKey secret_key, RelayMode relay_mode, Callbacks callbacks)
    : secret_key_(secret_key),
      relay_mode_(std::move(relay_mode)),
      callbacks_(std::move(callbacks)) {}

Result<> Transports::open(std::span<const SocketAddress> addresses) {
  std::optional<Error> first_error;
  for (const SocketAddress& address : addresses) {
    // One bound socket is enough, for instance where the machine has no IPv6. The first error is
    // reported only if no address could be bound.
    auto socket = UdpSocket::bind(address, {callbacks_.on_packet, callbacks_.on_room});
    if (socket) sockets_.push_back(*std::move(socket));
    if (!socket && !first_error) first_error = socket.error();
  }
  if (sockets_.empty()) return std::unexpected(first_error.value_or(Error{"no address to bind"}));

  for (const RelayConfig& relay : relay_mode_.relays) {
    // These leases are held here, so the listed relays stay in use even if nobody else wants them.
    listed_relays_.push_back(use_relay(relay.url));
  }
  return {};
}

void Transports::close() {
  home_ = nullptr;
  sockets_.clear();
  // Leases may outlive this call, so each client is destroyed inside its shared optional. The map
  // is emptied first, because `find_relay` dereferences the optional and must not come upon one
  // without a client.
  for (const auto& [url, relay] : std::exchange(relays_, {})) {
    if (const auto leased = relay.lock()) leased->reset();
  }
}

void Transports::send(const TransportAddress& destination, ByteView packet) {
  if (const auto* relayed = std::get_if<RelayedAddress>(&destination)) {
    // A packet for a relay without a lease, or for an address family without a socket, is dropped
    // silently.
    if (const auto relay = find_relay(relayed->relay)) relay->send(relayed->peer, packet);
  } else if (const auto socket = socket_for(std::get<SocketAddress>(destination))) {
    sockets_[*socket].send(std::get<SocketAddress>(destination), packet);
  }
}

void Transports::flush() {
  for (UdpSocket& socket : sockets_) socket.flush();
}

bool Transports::has_room(const TransportAddress& destination) const {
  if (const auto* relayed = std::get_if<RelayedAddress>(&destination)) {
    const auto relay = find_relay(relayed->relay);
    // Where there is no way to the destination the answer is yes: no `on_room` would ever come to
    // end the wait, and `send` drops the packet anyway.
    return !relay || relay->has_room();
  }
  const auto socket = socket_for(std::get<SocketAddress>(destination));
  return !socket || sockets_[*socket].has_room();
}

bool Transports::can_reach(const SocketAddress& destination) const {
  return destination.port != 0 && socket_for(destination);
}

Transports::RelayLease Transports::use_relay(const proto::RelayUrl& url) {
  if (relay_mode_.relays.empty()) return nullptr;
  // What `find_relay` returns shares ownership with the other leases, so it is a full lease
  // itself.
  if (auto existing = find_relay(url)) return existing;

  RelayClient::Callbacks callbacks{
      .on_packet =
          [this, source = TransportAddress(RelayedAddress{url})](const proto::EndpointId& sender,
                                                                 ByteView packet) mutable {
            std::get<RelayedAddress>(source).peer = sender;
            callbacks_.on_packet(source, packet);
          },
      .on_status = [this](bool connected) { on_relay_status(connected); },
      .on_room = callbacks_.on_room};
  // The optional lets `close` end the client while leases still point to its place.
  const auto relay = std::make_shared<std::optional<RelayClient>>(
      std::in_place, RelayClient::Options{url, secret_key_, relay_mode_.authority_pem},
      std::move(callbacks));
  // Relays whose last lease is gone leave their entries behind; they are cleared whenever a new
  // relay is added.
  std::erase_if(relays_, [](const auto& entry) { return entry.second.expired(); });
  relays_[url] = relay;
  return relay;
}

void Transports::check_relays() {
  for (const auto& entry : relays_) {
    if (const auto relay = find_relay(entry.first)) relay->check_connection();
  }
}

std::vector<SocketAddress> Transports::bound_sockets() const {
  std::vector<SocketAddress> bound;
  for (const UdpSocket& socket : sockets_) bound.push_back(socket.local_address());
  return bound;
}

std::vector<SocketAddress> Transports::local_addresses() const {
  const std::vector<IpAddress> machine = machine_addresses();
  std::vector<SocketAddress> addresses;
  for (const SocketAddress& bound : bound_sockets()) {
    if (!bound.ip.is_unspecified()) {
      addresses.push_back(bound);
      continue;
    }
    for (const IpAddress& ip : machine) {
      if (ip.is_v4() == bound.ip.is_v4()) addresses.push_back({ip, bound.port});
    }
  }
  return addresses;
}

std::optional<proto::RelayUrl> Transports::home_relay() const {
  if (!home_) return std::nullopt;
  return home_->url;
}

std::vector<SocketAddress> Transports::discovery_servers() const {
  std::vector<SocketAddress> servers;
  if (!home_) return servers;
  // The lookup needs no check: the home relay is a listed one, which is leased until `close`, and
  // that resets `home_`.
  for (const IpAddress& ip : find_relay(home_->url)->server_addresses()) {
    servers.push_back({ip, home_->address_discovery_port});
  }
  return servers;
}

// The first socket of the destination's family does all the sending for it; further ones of that
// family only receive.
std::optional<std::size_t> Transports::socket_for(const SocketAddress& destination) const {
  for (std::size_t i = 0; i < sockets_.size(); ++i) {
    if (sockets_[i].local_address().ip.is_v4() == destination.ip.is_v4()) return i;
  }
  return std::nullopt;
}

std::shared_ptr<RelayClient> Transports::find_relay(const proto::RelayUrl& url) const {
  const auto entry = relays_.find(url);
  const auto relay = entry == relays_.end() ? nullptr : entry->second.lock();
  if (!relay) return nullptr;
  // Points to the client but shares ownership of the optional around it, so the client's place
  // lasts as long as the result.
  return {relay, &**relay};
}

void Transports::on_relay_status(bool connected) {
  const auto is_connected = [this](const RelayConfig& relay) {
    return find_relay(relay.url)->connected();
  };
  // A connected home is kept, even if a relay further up the list returns. When it is lost, the
  // first connected one in list order follows. `home_` points into `relay_mode_.relays`, which
  // must therefore not change.
  if (!home_ || !is_connected(*home_)) {
    const auto first = std::ranges::find_if(relay_mode_.relays, is_connected);
    home_ = first == relay_mode_.relays.end() ? nullptr : &*first;
  }
  // Comes last, so that the callee already sees the new home relay.
  if (connected) callbacks_.on_relay_connected();
}

}  // namespace velmorak::p2p
