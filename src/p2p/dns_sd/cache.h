#pragma once

#include <functional>
#include <set>
#include <span>

#include "base/clock.h"
#include "p2p/dns_sd/interface.h"

namespace velmorak::p2p::dns_sd {

// What other machines have said, each record for as long as it lives and apart for each interface.
// It holds a bounded number of records, and ignores new ones while it is full.
class Cache {
 public:
  static constexpr std::size_t kCapacity = 1024;

  struct Entry {
    Record record;
    InterfaceIndex via;
    Instant received;
    Instant expires;
    // When to ask for it again, so that it does not expire while its owner is there.
    Instant refresh;
  };

  void insert(Record record, InterfaceIndex via, Instant now);
  void erase_if(const std::function<bool(const Entry&)>& is_gone);

  // The most recently received comes last.
  [[nodiscard]] std::span<const Entry> find(const Question& question) const;

  // The questions whose answers are about to expire.
  [[nodiscard]] std::set<Question> take_refreshes(Instant now);
  // The next refresh or expiry.
  [[nodiscard]] Instant next_deadline() const;

 private:
  std::map<Question, std::vector<Entry>> entries_;
  std::size_t size_ = 0;
};

}  // namespace velmorak::p2p::dns_sd
