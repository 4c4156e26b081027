#pragma once

#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/notifier.h"
#include "base/result.h"

// A queue from any number of senders to one receiver. Either end may be a task or a plain thread,
// and each learns when the other side is gone.

namespace velmorak {

enum class ReceiveError { Empty, Closed };

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t limit) : capacity(limit) {}

  void announce() {
    threads.notify_all();
    tasks.notify();
  }

  const std::size_t capacity;
  std::mutex mutex;
  std::deque<T> items;
  bool senders_gone = false;
  bool receiver_gone = false;
  std::condition_variable threads;
  Notifier tasks;
};

}  // namespace detail

// Copies send into the same channel, which closes with the last of them. An empty Sender behaves
// like one whose receiver is gone.
template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state)
      : state_(state.get(), [state](auto*) mutable { close(std::move(state)); }) {}

  // Never waits. False when the receiver is gone or a bounded channel is full.
  bool try_send(T item) const { return push(item) == Push::Done; }

  // Waits while the channel is full. False when the receiver is gone.
  Task<bool> send(T item) const {
    const Sender self = *this;
    Push outcome = self.push(item);
    if (outcome == Push::Full) {
      co_await self.state_->tasks.until([&] { return (outcome = self.push(item)) != Push::Full; });
    }
    co_return outcome == Push::Done;
  }

  [[nodiscard]] bool is_closed() const {
    if (!state_) return true;
    const std::scoped_lock lock(state_->mutex);
    return state_->receiver_gone;
  }

  // Ends when the receiver is gone.
  Task<> closed() const {
    const Sender self = *this;
    if (self.state_) co_await self.state_->tasks.until([&] { return self.is_closed(); });
  }

 private:
  enum class Push { Done, Full, Closed };

  static void close(std::shared_ptr<detail::ChannelState<T>> state) {
    {
      const std::scoped_lock lock(state->mutex);
      state->senders_gone = true;
    }
    state->announce();
  }

  Push push(T& item) const {
    if (!state_) return Push::Closed;
    {
      const std::scoped_lock lock(state_->mutex);
      if (state_->receiver_gone) return Push::Closed;
      if (state_->items.size() >= state_->capacity) return Push::Full;
      state_->items.push_back(std::move(item));
    }
    state_->announce();
    return Push::Done;
  }

  // Counts the senders alone: its deleter closes the channel.
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// What was sent before the channel closed is still received.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) = default;
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }

  ~Receiver() {
    if (!state_) return;
    std::deque<T> unread;  // Destroyed outside the lock: an item may hold a channel's end itself.
    {
      const std::scoped_lock lock(state_->mutex);
      state_->receiver_gone = true;
      unread.swap(state_->items);
    }
    state_->announce();
  }

  // For tasks. Nothing once the channel is closed and empty.
  Task<std::optional<T>> receive() {
    co_await state_->tasks.until([this] {
      const std::scoped_lock lock(state_->mutex);
      return ready();
    });
    co_return without_error(try_receive());
  }

  Result<T, ReceiveError> try_receive() { return pop(std::unique_lock(state_->mutex)); }

  // For plain threads.
  std::optional<T> receive_blocking() {
    std::unique_lock lock(state_->mutex);
    state_->threads.wait(lock, [this] { return ready(); });
    return without_error(pop(std::move(lock)));
  }

  // For plain threads. `Empty` when the deadline came first.
  Result<T, ReceiveError> receive_blocking_until(Instant deadline) {
    std::unique_lock lock(state_->mutex);
    state_->threads.wait_until(lock, deadline, [this] { return ready(); });
    return pop(std::move(lock));
  }

 private:
  static std::optional<T> without_error(Result<T, ReceiveError> item) {
    if (!item) return std::nullopt;
    return std::optional<T>(std::in_place, *std::move(item));
  }

  bool ready() const { return !state_->items.empty() || state_->senders_gone; }

  Result<T, ReceiveError> pop(std::unique_lock<std::mutex> lock) {
    if (state_->items.empty()) {
      return std::unexpected(state_->senders_gone ? ReceiveError::Closed : ReceiveError::Empty);
    }
    const bool was_full = state_->items.size() == state_->capacity;
    Result<T, ReceiveError> item(std::in_place, std::move(state_->items.front()));
    state_->items.pop_front();
    lock.unlock();
    if (was_full) state_->announce();
    return item;
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(
    std::size_t capacity = std::numeric_limits<std::size_t>::max()) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

// The sending end of a channel for one answer. Destroying it unused tells the receiver that no
// answer will come.
template <class T>
class OneShotSender {
 public:
  OneShotSender() = default;
  explicit OneShotSender(Sender<T> sender) : sender_(std::move(sender)) {}
  OneShotSender(OneShotSender&&) = default;
  OneShotSender& operator=(OneShotSender&&) = default;

  // False when nobody waits for the answer any more, or one was sent already.
  bool send(T answer) { return std::exchange(sender_, {}).try_send(std::move(answer)); }
  [[nodiscard]] bool is_closed() const { return sender_.is_closed(); }

 private:
  Sender<T> sender_;
};

template <class T>
std::pair<OneShotSender<T>, Receiver<T>> oneshot() {
  auto [sender, receiver] = channel<T>(1);
  return {OneShotSender<T>(std::move(sender)), std::move(receiver)};
}

}  // namespace velmorak
