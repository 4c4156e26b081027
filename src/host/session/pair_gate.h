#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/ip_address.h"

namespace velmorak::host {

struct PairAttempt {
  std::string node;
  std::optional<IpAddress> address;
  bool local;    // It comes from a local network.
  bool allowed;  // The user takes requests from there.
};

enum class PairRefusal { Disabled, NotLocal, Busy, RateLimited, Paused };

std::string_view describe(PairRefusal refusal);

// `Interrupted`: the viewer left or spoke during the prompt. `Neutral`: the user was never asked.
enum class PairOutcome { Paired, Denied, Unanswered, Interrupted, Neutral };

// Rations pairing requests, so that a stranger on the network cannot flood the PC with prompts.
// Not thread-safe: HostShared calls it under its lock.
class PairGate {
 public:
  // A request that is not refused keeps all others out until its outcome is recorded.
  [[nodiscard]] std::optional<PairRefusal> admit(const PairAttempt& attempt, Instant now);
  void record(PairOutcome outcome, Instant now);

 private:
  // A node id or an address: a new key and a new address are each too easy to come by.
  using PairKey = std::variant<std::string, IpAddress>;

  std::size_t recent_attempts(const PairKey& key, Instant now);
  void forget_oldest_keys();
  void record_failure(Instant now);

  std::map<PairKey, std::vector<Instant>> attempts_;  // No list is empty; each is oldest first.
  std::vector<Instant> failures_;
  Instant closed_until_ = Instant::min();
  bool armed_ = false;
};

}  // namespace velmorak::host
