#pragma once

#include <functional>
#include <memory>

#include "base/clock.h"

namespace velmorak::p2p {

// Calls a function from the event loop when its owner has something to do. It is cheap to set for
// every packet, at the price of sometimes ringing for nothing. The function may destroy the alarm.
// It belongs to the thread of the Runtime that created it.
class Alarm {
 public:
  explicit Alarm(std::function<void()> ring);

  // On the event loop's next turn.
  void ring_soon();
  // At `deadline` or before.
  void ring_by(Instant deadline);

 private:
  struct State;

  std::shared_ptr<State> state_;
};

}  // namespace velmorak::p2p
