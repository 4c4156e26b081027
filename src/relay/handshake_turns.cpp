#include "relay/handshake_turns.h"

#include <optional>

namespace velmorak::relay {

// A handshake in the order. Cancelled, it leaves the order, or passes on a turn that it was given
// but did not take.
class HandshakeTurns::Wait : public std::suspend_always {
 public:
  Wait(HandshakeTurns& turns, const IpAddress& source)
      : turns_(turns), ticket_(turns.order_.join(source)) {
    turns_.waiting_.emplace(ticket_, this);
  }
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;

  ~Wait() {
    if (taken_) return;
    if (given_) {
      turns_.pass();
    } else {
      turns_.order_.leave(ticket_);
      turns_.waiting_.erase(ticket_);
    }
  }

  void await_suspend(std::coroutine_handle<> coroutine) { waker_.emplace(coroutine); }
  void await_resume() { taken_ = true; }

  void give() {
    given_ = true;
    waker_->wake();
  }

 private:
  HandshakeTurns& turns_;
  const TurnOrder::Ticket ticket_;
  std::optional<Waker> waker_;
  bool given_ = false;
  bool taken_ = false;
};

HandshakeTurns::HandshakeTurns() : handing_out_(spawn(hand_out())) {}

Task<HandshakeTurns::Turn> HandshakeTurns::take(const IpAddress& source) {
  if (!taken_) {
    taken_ = true;
    co_return Turn(*this);
  }
  Wait wait(*this, source);
  co_await wait;
  co_return Turn(*this);
}

// The one given the turn goes on after whatever is ready meanwhile. Nobody waiting, the turn is
// free only after that too, so that the handshakes that are ready at once join the order rather
// than each take the turn that the one before gave back.
void HandshakeTurns::pass() {
  if (!give_next()) {
    passed_ = true;
    passing_.notify();
  }
}

bool HandshakeTurns::give_next() {
  const std::optional<TurnOrder::Ticket> next = order_.next();
  if (!next) return false;
  const auto found = waiting_.find(*next);
  Wait* const wait = found->second;
  waiting_.erase(found);
  wait->give();
  return true;
}

Task<> HandshakeTurns::hand_out() {
  for (;;) {
    co_await passing_.until([this] { return passed_; });
    passed_ = false;
    if (!give_next()) taken_ = false;
  }
}

}  // namespace velmorak::relay
