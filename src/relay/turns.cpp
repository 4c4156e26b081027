#include "relay/turns.h"

#include <optional>

namespace velmorak::relay {

// Whoever waits in the order, to be given the turn.
class Turns::Waiter {
 public:
  virtual void give() = 0;

 protected:
  ~Waiter() = default;
};

// A task in the order. Cancelled, it leaves the order, or passes on a turn that it was given but
// did not take.
class Turns::Wait final : public Waiter, public std::suspend_always {
 public:
  Wait(Turns& turns, const IpAddress& source) : turns_(turns), ticket_(turns.order_.join(source)) {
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

  void give() override {
    given_ = true;
    waker_->wake();
  }

 private:
  Turns& turns_;
  const TurnOrder::Ticket ticket_;
  std::optional<Waker> waker_;
  bool given_ = false;
  bool taken_ = false;
};

// A connection's steps, each in the order in turn. Its turn is taken by the task that hands out the
// turns, which holds nothing of the connection's but this.
class Turns::Taker final : public Waiter, public p2p::relay::TurnTaker {
 public:
  Taker(Turns& turns, const IpAddress& source) : turns_(turns), source_(source) {}
  Taker(const Taker&) = delete;
  Taker& operator=(const Taker&) = delete;
  ~Taker() override { cancel(); }

  void wait(std::move_only_function<void()> step) override {
    step_ = std::move(step);
    if (!turns_.taken_) {
      turns_.taken_ = true;
      return run(Turn(turns_));
    }
    ticket_ = turns_.order_.join(source_);
    turns_.waiting_.emplace(*ticket_, this);
  }

  void cancel() override {
    step_ = nullptr;
    if (turns_.given_ == this) {
      turns_.given_ = nullptr;
      turns_.pass();
    } else if (ticket_) {
      turns_.order_.leave(*ticket_);
      turns_.waiting_.erase(*std::exchange(ticket_, std::nullopt));
    }
  }

  void give() override {
    ticket_.reset();
    turns_.given_ = this;
    turns_.passing_.notify();
  }

  // The turn passes on after the step, which may wait again meanwhile.
  void run(Turn turn) {
    const Turn held = std::move(turn);
    std::exchange(step_, nullptr)();
  }

 private:
  Turns& turns_;
  const IpAddress source_;
  std::optional<TurnOrder::Ticket> ticket_;
  std::move_only_function<void()> step_;
};

Turns::Turns() : handing_out_(spawn(hand_out())) {}

Task<Turns::Turn> Turns::take(const IpAddress& source) {
  if (!taken_) {
    taken_ = true;
    co_return Turn(*this);
  }
  Wait wait(*this, source);
  co_await wait;
  co_return Turn(*this);
}

std::unique_ptr<p2p::relay::TurnTaker> Turns::taker(const IpAddress& source) {
  return std::make_unique<Taker>(*this, source);
}

// The one given the turn goes on after whatever is ready meanwhile. Nobody waiting, the turn is
// free only after that too, so that the steps that are ready at once join the order rather than
// each take the turn that the one before gave back.
void Turns::pass() {
  if (!give_next()) {
    passed_ = true;
    passing_.notify();
  }
}

bool Turns::give_next() {
  const std::optional<TurnOrder::Ticket> next = order_.next();
  if (!next) return false;
  const auto found = waiting_.find(*next);
  Waiter* const waiter = found->second;
  waiting_.erase(found);
  waiter->give();
  return true;
}

Task<> Turns::hand_out() {
  for (;;) {
    co_await passing_.until([this] { return passed_ || given_ != nullptr; });
    if (Taker* const taker = std::exchange(given_, nullptr)) {
      taker->run(Turn(*this));
      // Its turn has passed on, perhaps to another taker, whose step must not follow within this
      // turn of the event loop.
      co_await yield();
      continue;
    }
    passed_ = false;
    if (!give_next()) taken_ = false;
  }
}

}  // namespace velmorak::relay
