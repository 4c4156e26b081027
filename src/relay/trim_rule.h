#pragma once

#include <algorithm>
#include <cstddef>

namespace velmorak::relay {

// Says when to give freed memory back to the system. The allocator keeps what it was given back,
// so a flood of clients that has left would hold its peak for good; but giving it back walks the
// whole heap, which takes tens of milliseconds on a large one, and with one arena the forwarding
// thread waits for it. So it is done once what the clients hold has fallen to half of its peak
// since the last time, and by enough to matter.
class TrimRule {
 public:
  static constexpr std::size_t kWorthIt = 32 << 20;

  // With what the clients hold now, in bytes, roughly; whether to trim now.
  [[nodiscard]] bool worth_it(std::size_t held) {
    peak_ = std::max(peak_, held);
    if (held > peak_ / 2 || peak_ - held < kWorthIt) return false;
    peak_ = held;
    return true;
  }

 private:
  std::size_t peak_ = 0;
};

}  // namespace velmorak::relay
