#include "proto/limit_table.h"

#include <algorithm>

namespace velmorak::proto {

std::uint64_t LimitTable::count(const LimitKey& key) const {
  const auto found = counts_.find(key);
  return found == counts_.end() ? 0 : found->second;
}

bool LimitTable::try_acquire(std::span<const Limit> limits) {
  const auto is_reached = [&](const Limit& limit) { return count(limit.key) >= limit.most; };
  if (std::ranges::any_of(limits, is_reached)) return false;
  for (const Limit& limit : limits) ++counts_[limit.key];
  return true;
}

void LimitTable::release_address_counts(std::span<const LimitKey> keys) {
  for (const LimitKey& key : keys) {
    const auto found = counts_.find(key);
    if (found != counts_.end() && --found->second == 0) counts_.erase(found);
  }
}

}  // namespace velmorak::proto
