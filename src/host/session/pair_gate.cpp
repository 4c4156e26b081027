#include "host/session/pair_gate.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmorak::host {
namespace {

constexpr Duration kAttemptWindow = 1h;
constexpr std::size_t kAttemptsPerKey = 3;
constexpr std::size_t kMostKeys = 64;
constexpr Duration kFailureWindow = 10min;
constexpr std::size_t kFailuresThatClose = 3;
constexpr Duration kClosedFor = 10min;

void drop_expired(std::vector<Instant>& times, Duration window, Instant now) {
  std::erase_if(times, [&](Instant time) { return now - time >= window; });
}

}  // namespace

std::string_view describe(PairRefusal refusal) {
  constexpr std::array kNames = {"Disabled", "NotLocal", "Busy", "RateLimited", "Paused"};
  return kNames[std::to_underlying(refusal)];
}

std::optional<PairRefusal> PairGate::admit(const PairAttempt& attempt, Instant now) {
  if (!attempt.allowed) return PairRefusal::Disabled;
  if (!attempt.local) return PairRefusal::NotLocal;
  if (armed_) return PairRefusal::Busy;
  if (now < closed_until_) return PairRefusal::Paused;

  std::vector<PairKey> keys = {attempt.node};
  if (attempt.address) keys.emplace_back(*attempt.address);
  for (const PairKey& key : keys) {
    if (recent_attempts(key, now) >= kAttemptsPerKey) return PairRefusal::RateLimited;
  }

  for (const PairKey& key : keys) attempts_[key].push_back(now);
  forget_oldest_keys();
  armed_ = true;
  return std::nullopt;
}

void PairGate::record(PairOutcome outcome, Instant now) {
  if (!std::exchange(armed_, false)) return;
  if (outcome == PairOutcome::Paired) {
    failures_.clear();
  } else if (outcome != PairOutcome::Neutral) {
    record_failure(now);
  }
}

std::size_t PairGate::recent_attempts(const PairKey& key, Instant now) {
  const auto entry = attempts_.find(key);
  if (entry == attempts_.end()) return 0;
  drop_expired(entry->second, kAttemptWindow, now);
  const std::size_t count = entry->second.size();
  if (count == 0) attempts_.erase(entry);
  return count;
}

void PairGate::forget_oldest_keys() {
  const auto latest_attempt = [](const auto& entry) { return entry.second.back(); };
  while (attempts_.size() > kMostKeys) {
    attempts_.erase(std::ranges::min_element(attempts_, {}, latest_attempt));
  }
}

void PairGate::record_failure(Instant now) {
  drop_expired(failures_, kFailureWindow, now);
  failures_.push_back(now);
  if (failures_.size() < kFailuresThatClose) return;
  failures_.clear();
  closed_until_ = now + kClosedFor;
}

}  // namespace velmorak::host
