/*
 * Holds waiting tickets in two levels of rings, networks and then the sources within each, and
 * hands them out by rotating both. join creates the places that a ticket needs and leave removes
 * the ones it empties, so next never lands on a place without a ticket.
 */
#include "relay/turn_order.h"

#include "relay/networks.h"

namespace velmorak::relay {

template <class Member>
Member& TurnOrder::Ring<Member>::at(const IpAddress& key) {
  const auto [found, added] = places.try_emplace(key);
  if (added) found->second.turn = turns.insert(turns.end(), key);
  return found->second.member;
}

template <class Member>
void TurnOrder::Ring<Member>::erase(const IpAddress& key) {
  const auto found = places.find(key);
  turns.erase(found->second.turn);
  places.erase(found);
}

template <class Member>
const IpAddress& TurnOrder::Ring<Member>::rotate() {
  // Splicing relinks the node without invalidating iterators, so the one kept in its place still
  // serves erase.
  turns.splice(turns.end(), turns, turns.begin());
  return turns.back();
}

TurnOrder::Ticket TurnOrder::join(const IpAddress& source) {
  const Ticket ticket = ++last_;
  networks_.at(network_of(source)).at(source).insert(ticket);
  sources_.emplace(ticket, source);
  return ticket;
}

void TurnOrder::leave(Ticket ticket) {
  const auto found = sources_.find(ticket);
  // A copy, since erasing the entry below destroys the original.
  const IpAddress source = found->second;
  const IpAddress network = network_of(source);
  sources_.erase(found);
  Network& members = networks_.places.at(network).member;
  Source& waiting = members.places.at(source).member;
  waiting.erase(ticket);
  if (!waiting.empty()) return;
  members.erase(source);
  if (members.places.empty()) networks_.erase(network);
}

std::optional<TurnOrder::Ticket> TurnOrder::next() {
  if (empty()) return std::nullopt;
  Network& network = networks_.places.at(networks_.rotate()).member;
  // Tickets count up, so the set's first is the oldest. With 1 and 2 from one network and 3 from
  // another, the order is 1, 3, 2.
  const Ticket ticket = *network.places.at(network.rotate()).member.begin();
  leave(ticket);
  return ticket;
}

}  // namespace velmorak::relay
