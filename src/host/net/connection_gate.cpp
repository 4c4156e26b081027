/*
 * Counts unfinished connections in three tables and refuses those that would exceed a limit.
 * `admit_incoming` picks the table from the source and takes one place for that source and one for
 * its class. Once the handshake has proved the peer's key, the caller either notes its address
 * with `remember_peer`, which steers later arrivals to the known table, or trades its place
 * through `admit_stranger`. Each place is a `LimitPermit`, so dropping the permits on any path
 * gives the places back.
 */
#include "host/net/connection_gate.h"

#include <algorithm>

namespace velmorak::host {
namespace {

using proto::LimitKey;

constexpr std::uint64_t kKnownTotal = 4;
constexpr std::uint64_t kUnknownAddressTotal = 16;
constexpr std::uint64_t kUnknownRelayTotal = 4;
constexpr std::uint64_t kUnadmittedDirect = 4;
constexpr std::uint64_t kUnadmittedRelayed = 2;
constexpr std::uint64_t kPerPeer = 1;
constexpr std::size_t kRecentPeers = 32;

// One machine can use any address of its IPv6 network, so the whole /64 is one source. Link-local
// addresses all share a /64 and are told apart.
IpAddress source_network(const IpAddress& address) {
  return address.is_v4() || address.is_link_local() ? address : address.prefix(64);
}

}  // namespace

std::optional<LimitPermit> LimitPermit::acquire(proto::LimitTable& table, LimitKey key,
                                                std::uint64_t limit) {
  const std::array wanted = {proto::Limit{key, limit}};
  if (!table.try_acquire(wanted)) return std::nullopt;
  return LimitPermit(table, std::move(key));
}

// As the deleter of `table_`, this gives back one count and leaves the table alone. A permit that
// was moved from holds null, so its count is not given back twice.
void LimitPermit::Release::operator()(proto::LimitTable* table) const {
  table->release_address_counts(std::span(&key, 1));
}

ConnectionGate::ConnectionGate(std::size_t relay_count) : relay_count_(relay_count) {}

void ConnectionGate::publish_approved(std::set<proto::EndpointId> approved) {
  const std::scoped_lock lock(approved_mutex_);
  approved_ = std::move(approved);
}

// Takes the lock itself, and the mutex is not recursive, so no caller may hold it already.
bool ConnectionGate::is_approved(const proto::EndpointId& peer) const {
  const std::scoped_lock lock(approved_mutex_);
  return approved_.contains(peer);
}

std::optional<ConnectionGate::ArrivalPermits> ConnectionGate::admit_incoming(
    const IncomingSource& source) {
  if (const auto* named = std::get_if<proto::EndpointId>(&source)) {
    if (relay_count_ == 0) return std::nullopt;
    const LimitKey key = LimitKey::relay_source(*named);
    return is_approved(*named) ? admit(known_, key, kKnownTotal)
                               : admit(unknown_relay_, key, kUnknownRelayTotal);
  }
  // An IPv4 address mapped into IPv6 turns into plain IPv4, the form that `remember_peer` stores.
  // Left mapped, all such addresses would lie in one /64.
  const IpAddress address = std::get<IpAddress>(source).unmapped();
  if (is_known(address)) return admit(known_, LimitKey::address(address), kKnownTotal);
  return admit(unknown_address_, LimitKey::address(source_network(address)), kUnknownAddressTotal);
}

std::optional<std::vector<LimitPermit>> ConnectionGate::admit_stranger(
    const IncomingSource& source, const proto::EndpointId& peer, LimitPermit class_wide) {
  const bool direct = std::holds_alternative<IpAddress>(source);
  proto::LimitTable& table = direct ? unknown_address_ : unknown_relay_;
  // Or strangers from where an approved device was would fill the places kept for it.
  std::optional<LimitPermit> counted(std::move(class_wide));
  // The place among the known is given back first, then one among the strangers is sought. With 16
  // direct strangers already counted, that fails and the peer is refused.
  if (counted->counts_in(known_)) {
    counted.reset();
    counted = LimitPermit::acquire(table, LimitKey::all(),
                                   direct ? kUnknownAddressTotal : kUnknownRelayTotal);
  }
  auto unadmitted = LimitPermit::acquire(table, LimitKey::unadmitted(),
                                         direct ? kUnadmittedDirect : kUnadmittedRelayed);
  // One table counts the peers of both kinds, so that a second road gives no second place.
  auto per_peer = LimitPermit::acquire(unknown_address_, LimitKey::peer(peer), kPerPeer);
  // On refusal, the permits that were obtained go back as the locals are destroyed.
  if (!counted || !unadmitted || !per_peer) return std::nullopt;

  std::vector<LimitPermit> permits;
  permits.push_back(*std::move(counted));
  permits.push_back(*std::move(unadmitted));
  permits.push_back(*std::move(per_peer));
  return permits;
}

void ConnectionGate::remember_peer(const IpAddress& address, const proto::EndpointId& peer) {
  const RecentPeer seen{address.unmapped(), peer};
  // Erasing first keeps an entry from appearing twice and makes a returning peer the newest. A
  // 33rd entry pushes out the oldest.
  std::erase(recent_, seen);
  recent_.push_back(seen);
  if (recent_.size() > kRecentPeers) recent_.pop_front();
}

bool ConnectionGate::is_known(const IpAddress& address) const {
  return std::ranges::any_of(recent_, [&](const RecentPeer& recent) {
    // Approval is looked up now and not stored with the entry, so a device that loses it stops
    // counting as known.
    return recent.address == address && is_approved(recent.id);
  });
}

std::optional<ConnectionGate::ArrivalPermits> ConnectionGate::admit(
    proto::LimitTable& table, LimitKey source, std::uint64_t class_limit) const {
  // A viewer tries every relay and the direct way at once.
  const std::uint64_t source_limit = std::max<std::uint64_t>(relay_count_ + 1, 2);
  // With three relays one source may hold four places at once, and with none still two. The class
  // limit applies on top.
  auto per_source = LimitPermit::acquire(table, std::move(source), source_limit);
  auto class_wide = LimitPermit::acquire(table, LimitKey::all(), class_limit);
  if (!per_source || !class_wide) return std::nullopt;
  return ArrivalPermits{*std::move(per_source), *std::move(class_wide)};
}

}  // namespace velmorak::host
