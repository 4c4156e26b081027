#pragma once

#include <bitset>

#include "proto/message.h"

namespace velmorak::host {

// The keys and buttons that the viewer's input holds down, as far as it has been let into the
// queue: whatever this holds is down on the PC or will be, so its release must never be dropped.
// It knows a key by its usage, and only the 129 keys of the key table, so however many usages a
// viewer presses, it holds at most those and the three buttons. The queue's lock guards it.
class HeldInput {
 public:
  // Notes what `message` presses.
  void press(const proto::Message& message);
  // Whether `message` releases something held, which then no longer is.
  [[nodiscard]] bool release(const proto::Message& message);
  void clear();

 private:
  // By usage: every usage of the key table is below this.
  static constexpr std::size_t kUsages = 0x100;
  static constexpr std::size_t kButtons = 3;

  std::bitset<kUsages> keys_;
  std::bitset<kButtons> buttons_;
};

}  // namespace velmorak::host
