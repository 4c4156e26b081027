#pragma once

#include <functional>

namespace velmorak::p2p::relay {

// Lets a stream's steps take turns with those of other streams, in an order that the one who hands
// it out decides. One step waits at a time. Destroying it, like `cancel`, gives up the place in the
// order, or the turn if it has come, and its step never runs.
class TurnTaker {
 public:
  virtual ~TurnTaker() = default;

  // Runs `step` when its turn comes, at once if the turn is free; the turn passes on when the step
  // returns. A step is meant to run without waiting, such as one call of GnuTLS.
  virtual void wait(std::move_only_function<void()> step) = 0;
  // Of the step that waits, if there is one.
  virtual void cancel() = 0;
};

}  // namespace velmorak::p2p::relay
