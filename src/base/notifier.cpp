#include "base/notifier.h"

#include <mutex>
#include <vector>

#include "base/runtime.h"

namespace velmorak {

struct Notifier::State {
  std::mutex mutex;
  std::uint64_t version = 0;
  std::vector<const Waker*> waiting;
};

class Notifier::Wait : public std::suspend_always {
 public:
  Wait(std::shared_ptr<State> state, std::uint64_t seen) : state_(std::move(state)), seen_(seen) {}
  Wait(const Wait&) = delete;
  Wait& operator=(const Wait&) = delete;

  ~Wait() {
    if (!waker_) return;
    const std::scoped_lock lock(state_->mutex);
    std::erase(state_->waiting, &*waker_);
  }

  bool await_suspend(std::coroutine_handle<> coroutine) {
    const std::scoped_lock lock(state_->mutex);
    if (state_->version != seen_) return false;
    state_->waiting.push_back(&waker_.emplace(coroutine));
    return true;
  }

 private:
  std::shared_ptr<State> state_;
  std::uint64_t seen_;
  std::optional<Waker> waker_;
};

Notifier::Notifier() : state_(std::make_shared<State>()) {}

void Notifier::notify() {
  const std::scoped_lock lock(state_->mutex);
  ++state_->version;
  for (const Waker* waker : state_->waiting) waker->wake();
  state_->waiting.clear();
}

std::uint64_t Notifier::version() const {
  const std::scoped_lock lock(state_->mutex);
  return state_->version;
}

Task<> Notifier::changed_since(std::uint64_t seen) const {
  Wait change(state_, seen);
  co_await change;
}

}  // namespace velmorak
