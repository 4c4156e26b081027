#include "p2p/transport/transports.h"

#include <algorithm>

#include "os/adapters.h"

namespace velmorak::p2p {

namespace {

// Loopback is of use only on a machine that has nothing else. A link-local IPv6 address means
// nothing without its scope, which neither a ticket nor a candidate carries.
std::vector<IpAddress> machine_addresses() {
  std::vector<IpAddress> addresses;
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
    auto socket = UdpSocket::bind(address, {callbacks_.on_packet, callbacks_.on_room});
    if (socket) sockets_.push_back(*std::move(socket));
    if (!socket && !first_error) first_error = socket.error();
  }
  if (sockets_.empty()) return std::unexpected(first_error.value_or(Error{"no address to bind"}));

  for (const RelayConfig& relay : relay_mode_.relays) {
    listed_relays_.push_back(use_relay(relay.url));
  }
  return {};
}

void Transports::close() { sockets_.clear(); }

void Transports::send(const TransportAddress& destination, ByteView packet) {
  const auto& address = std::get<SocketAddress>(destination);
  if (const auto socket = socket_for(address)) sockets_[*socket].send(address, packet);
}

void Transports::flush() {
  for (UdpSocket& socket : sockets_) socket.flush();
}

bool Transports::has_room(const TransportAddress& destination) const {
  const auto socket = socket_for(std::get<SocketAddress>(destination));
  return !socket || sockets_[*socket].has_room();
}

bool Transports::can_reach(const SocketAddress& destination) const {
  return destination.port != 0 && socket_for(destination);
}

Transports::RelayLease Transports::use_relay(const proto::RelayUrl&) { return nullptr; }

void Transports::check_relays() {}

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

std::vector<SocketAddress> Transports::discovery_servers() const { return {}; }

std::optional<std::size_t> Transports::socket_for(const SocketAddress& destination) const {
  for (std::size_t i = 0; i < sockets_.size(); ++i) {
    if (sockets_[i].local_address().ip.is_v4() == destination.ip.is_v4()) return i;
  }
  return std::nullopt;
}

}  // namespace velmorak::p2p
