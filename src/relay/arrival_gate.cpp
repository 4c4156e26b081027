/*
 * Decides whether a connection from an address may come in, keeping for each address the instant
 * at which its bucket is full. An arrival first clears out the buckets that have filled up, then
 * moves its own instant on by one interval, and is refused if that lies too far ahead. The
 * containers describe the same addresses, so admit and forget change them together.
 */
#include "relay/arrival_gate.h"

#include <limits>

#include "relay/networks.h"

namespace velmorak::relay {

ArrivalGate::ArrivalGate(std::size_t burst, double per_second, std::size_t most_remembered)
    : interval_(
          std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1 / per_second))),
      deepest_(interval_ * static_cast<Duration::rep>(burst)),
      most_remembered_(most_remembered) {}

bool ArrivalGate::admit(const IpAddress& source, Instant now) {
  forget_full(now);
  const auto found = addresses_.find(source);
  const Instant refilled = (found == addresses_.end() ? now : found->second.full_at) + interval_;
  // With a burst of 2 at 1 a second, arrivals at 0 s move the instant to 1 s, then 2 s. A third
  // would reach 3 s and is refused with nothing stored; at 1 s it would pass.
  if (refilled - now > deepest_) return false;

  if (found != addresses_.end()) forget(source);
  const IpAddress network = network_of(source);
  Network& addresses = networks_[network];
  // The entry in to_forget_ is built from the network's size and oldest arrival, so it must go
  // before either changes.
  if (!addresses.empty()) unrank(network, addresses);
  addresses.emplace(++arrivals_, source);
  rank(network, addresses);
  addresses_.emplace(source, Address{refilled, arrivals_});
  by_refill_.emplace(refilled, source);

  if (addresses_.size() > most_remembered_) {
    forget(networks_.at(std::get<2>(*to_forget_.begin())).begin()->second);
  }
  return true;
}

// A bucket that is full again says no more than a missing one.
void ArrivalGate::forget_full(Instant now) {
  while (!by_refill_.empty() && by_refill_.begin()->first <= now) {
    forget(by_refill_.begin()->second);
  }
}

void ArrivalGate::forget(IpAddress source) {
  const auto found = addresses_.find(source);
  by_refill_.erase({found->second.full_at, source});
  const IpAddress network = network_of(source);
  const auto in = networks_.find(network);
  unrank(network, in->second);
  in->second.erase({found->second.came, source});
  if (in->second.empty()) {
    networks_.erase(in);
  } else {
    rank(network, in->second);
  }
  addresses_.erase(found);
}

void ArrivalGate::rank(const IpAddress& network, const Network& addresses) {
  // Subtracting from the maximum puts the largest network first in an ascending set.
  to_forget_.emplace(std::numeric_limits<std::size_t>::max() - addresses.size(),
                     addresses.begin()->first, network);
}

void ArrivalGate::unrank(const IpAddress& network, const Network& addresses) {
  to_forget_.erase({std::numeric_limits<std::size_t>::max() - addresses.size(),
                    addresses.begin()->first, network});
}

}  // namespace velmorak::relay
