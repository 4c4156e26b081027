#pragma once

#include <algorithm>
#include <map>

#include "base/clock.h"
#include "base/ip_address.h"

namespace velmorak::p2p {

// Rations the probes to addresses that have not answered, so that a peer cannot aim us at somebody
// else. It counts by IP address, as naming another port costs the peer nothing.
class ProbeBudget {
 public:
  static constexpr int kBurst = 8;
  static constexpr Duration kRefillTime = 5s;
  static constexpr std::size_t kMaxAddresses = 48;

  [[nodiscard]] bool take(const IpAddress& address, Instant now) {
    std::erase_if(full_again_at_, [now](const auto& entry) { return entry.second <= now; });
    if (full_again_at_.size() == kMaxAddresses && !full_again_at_.contains(address)) return false;
    Instant& full_again = full_again_at_.try_emplace(address, now).first->second;
    if (full_again + kRefillTime > now + kBurst * kRefillTime) return false;
    full_again += kRefillTime;
    return true;
  }

 private:
  std::map<IpAddress, Instant> full_again_at_;
};

}  // namespace velmorak::p2p
