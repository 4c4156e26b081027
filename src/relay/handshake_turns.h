#pragma once

#include <map>

#include "base/notifier.h"
#include "base/runtime.h"
#include "relay/turn_order.h"

namespace velmorak::relay {

// Lets the handshakes take their steps one at a time, in the TurnOrder, so that a flood of them
// from one network delays another network's by one step of its own at most. A step is meant to be
// a call into GnuTLS: it runs without waiting, and the turn passes on once it is over.
//
// A step never follows another within one turn of the event loop, so the handshakes that became
// ready meanwhile are in the order by then, rather than each waiting behind the others in the
// loop's queue.
//
// It belongs to the thread of the runtime on which the handshakes run, and must outlive them.
class HandshakeTurns {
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
    friend class HandshakeTurns;
    explicit Turn(HandshakeTurns& turns) : turns_(&turns) {}

    HandshakeTurns* turns_;
  };

  // On the runtime of the handshakes.
  HandshakeTurns();

  // At once when nobody holds the turn.
  Task<Turn> take(const IpAddress& source);

 private:
  class Wait;

  void pass();
  bool give_next();
  Task<> hand_out();

  TurnOrder order_;
  std::map<TurnOrder::Ticket, Wait*> waiting_;
  // From the moment a turn is taken to the moment that nobody waits for the next.
  bool taken_ = false;
  bool passed_ = false;
  Notifier passing_;
  Job handing_out_;
};

}  // namespace velmorak::relay
