#include "p2p/dns_sd/cache.h"

#include <algorithm>

namespace velmorak::p2p::dns_sd {
namespace {

constexpr auto kLongestTtl = 4500s;
// A withdrawn record lingers, so that the rest of a burst or another owner can still confirm it.
constexpr auto kGrace = 1s;

Duration percent_of_life(const Record& record, int percent) {
  return Duration(record.ttl) * percent / 100;
}

void retire(Cache::Entry& entry, Instant now) {
  entry.expires = std::min(entry.expires, now + kGrace);
  entry.refresh = Instant::max();
}

}  // namespace

void Cache::insert(Record record, InterfaceIndex via, Instant now) {
  record.ttl = std::min(record.ttl, kLongestTtl);
  const bool is_goodbye = record.ttl == 0s;
  const Question key{record.name, record.type()};
  const auto is_same = [&](const Entry& e) { return e.via == via && e.record.data == record.data; };

  if (const auto found = entries_.find(key); found != entries_.end()) {
    for (Entry& entry : found->second) {
      const bool flushed = record.cache_flush && entry.via == via && now - entry.received > kGrace;
      if (is_goodbye ? is_same(entry) : flushed) retire(entry, now);
    }
    if (!is_goodbye) size_ -= std::erase_if(found->second, is_same);
  }
  if (is_goodbye || size_ == kCapacity) return;
  entries_[key].push_back({record, via, now, now + record.ttl, now + percent_of_life(record, 80)});
  ++size_;
}

void Cache::erase_if(const std::function<bool(const Entry&)>& is_gone) {
  for (auto& [key, entries] : entries_) size_ -= std::erase_if(entries, is_gone);
  std::erase_if(entries_, [](const auto& item) { return item.second.empty(); });
}

std::span<const Cache::Entry> Cache::find(const Question& question) const {
  const auto found = entries_.find(question);
  if (found == entries_.end()) return {};
  return found->second;
}

std::set<Question> Cache::take_refreshes(Instant now) {
  std::set<Question> due;
  for (auto& [key, entries] : entries_) {
    for (Entry& entry : entries) {
      if (now < entry.refresh) continue;
      due.insert(key);
      entry.refresh = now + std::max<Duration>(percent_of_life(entry.record, 5), 1s);
    }
  }
  return due;
}

Instant Cache::next_deadline() const {
  Instant next = Instant::max();
  for (const auto& [key, entries] : entries_) {
    for (const Entry& entry : entries) next = std::min({next, entry.refresh, entry.expires});
  }
  return next;
}

}  // namespace velmorak::p2p::dns_sd
