#pragma once

#include <map>
#include <memory>

#include "base/notifier.h"
#include "base/runtime.h"
#include "p2p/relay/turn_taker.h"
#include "relay/turn_order.h"

namespace velmorak::relay {

// Lets steps that anyone may ask for, such as handshakes' or reads', run one at a time in the
// TurnOrder, so that a flood of them from one network delays another network's by one step of its
// own at most. A step is meant to be a call into GnuTLS: it runs without waiting, and the turn
// passes on once it is over. A task takes a turn; a stream whose steps are callbacks has a taker.
//
// A step never follows another within one turn of the event loop, so the steps that became ready
// meanwhile are in the order by then, rather than each waiting behind the others in the loop's
// queue.
//
// It belongs to the thread of the runtime on which the steps run, and must outlive its tasks and
// takers.
class Turns {
 public:
  // The right to take a step, passed on when it is destroyed.
  class [[nodiscard]] Turn {
   public:
    Turn(Turn&& other) noexcept : turns_(std::exchange(other.turns_, nullptr)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (turns_ != nullptr) turns_->pass();
    }

   private:
    friend class Turns;
    explicit Turn(Turns& turns) : turns_(&turns) {}

    Turns* turns_;
  };

  // On the runtime of the steps.
  Turns();

  // At once when nobody holds the turn.
  Task<Turn> take(const IpAddress& source);
  // For the steps of one connection from `source`.
  std::unique_ptr<p2p::relay::TurnTaker> taker(const IpAddress& source);

 private:
  class Waiter;
  class Wait;
  class Taker;

  void pass();
  bool give_next();
  Task<> hand_out();

  TurnOrder order_;
  std::map<TurnOrder::Ticket, Waiter*> waiting_;
  // From the moment a turn is taken to the moment that nobody waits for the next.
  bool taken_ = false;
  bool passed_ = false;
  // A taker's turn, which its step takes on a later turn of the event loop.
  Taker* given_ = nullptr;
  Notifier passing_;
  Job handing_out_;
};

}  // namespace velmorak::relay
