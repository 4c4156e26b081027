#pragma once

#include <cstdint>
#include <memory>

#include "base/task.h"

namespace velmorak {

// A condition variable for tasks: one side changes some state and calls `notify`, the other waits
// `until` the state suits it. Safe on any thread; state that crosses threads needs its own lock.
class Notifier {
 public:
  Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // Waiting tasks look again on a later turn, never inside this call.
  void notify();

  // Counts the calls of `notify`.
  [[nodiscard]] std::uint64_t version() const;
  Task<> changed_since(std::uint64_t seen) const;

  template <class Condition>
  Task<> until(Condition holds) const {
    for (;;) {
      const std::uint64_t seen = version();
      if (holds()) co_return;
      co_await changed_since(seen);
    }
  }

 private:
  struct State;
  class Wait;

  // Shared with the waiting tasks, which may be cancelled after the Notifier is gone.
  std::shared_ptr<State> state_;
};

}  // namespace velmorak
