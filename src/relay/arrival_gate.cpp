#include "relay/arrival_gate.h"

namespace velmorak::relay {

ArrivalGate::ArrivalGate(std::size_t burst, double per_second, std::size_t most_remembered)
    : interval_(
          std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1 / per_second))),
      deepest_(interval_ * static_cast<Duration::rep>(burst)),
      most_remembered_(most_remembered) {}

bool ArrivalGate::admit(const IpAddress& source, Instant now) {
  forget_full(now);
  const auto found = full_at_.find(source);
  const Instant refilled = (found == full_at_.end() ? now : found->second) + interval_;
  if (refilled - now > deepest_) return false;

  if (found == full_at_.end()) {
    full_at_.emplace(source, refilled);
  } else {
    by_refill_.erase({found->second, source});
    found->second = refilled;
  }
  by_refill_.emplace(refilled, source);
  if (full_at_.size() > most_remembered_) {
    full_at_.erase(by_refill_.begin()->second);
    by_refill_.erase(by_refill_.begin());
  }
  return true;
}

// A bucket that is full again says no more than a missing one.
void ArrivalGate::forget_full(Instant now) {
  while (!by_refill_.empty() && by_refill_.begin()->first <= now) {
    full_at_.erase(by_refill_.begin()->second);
    by_refill_.erase(by_refill_.begin());
  }
}

}  // namespace velmorak::relay
