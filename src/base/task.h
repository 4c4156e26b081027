#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmorak {

// What a task yields where a value is needed even of a Task<void>.
template <class T>
using TaskValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {

template <class T>
struct TaskResult {
  void return_value(T returned) { value.emplace(std::move(returned)); }
  std::optional<T> value;
};

template <>
struct TaskResult<void> {
  void return_void() { value.emplace(); }
  std::optional<std::monostate> value;
};

}  // namespace detail

// A coroutine that starts when it is awaited or spawned (base/runtime.h).
//
// A Task owns its coroutine. Destroying it cancels the coroutine at the await where it stands, at
// once and without an exception: its locals are destroyed, the tasks it awaits among them. So a
// task can never run after whatever owns it is gone.
//
// Since it starts late, what a task takes by reference or as a view must outlive the Task. That
// always holds for `co_await f(x)`.
template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::TaskResult<T> {
    struct ResumeCaller : std::suspend_always {
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept {
        return self.promise().caller;
      }
    };

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    ResumeCaller final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }

    std::coroutine_handle<> caller = std::noop_coroutine();
  };

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Task& operator=(Task other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Task() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }

  // Runs the task to its first wait, and says whether there was one. A task that never waits
  // returns through here rather than by resuming its caller, so a loop of them needs no stack.
  bool await_suspend(std::coroutine_handle<> caller) {
    handle_.resume();
    if (handle_.done()) return false;
    handle_.promise().caller = caller;
    return true;
  }

  T await_resume() {
    if constexpr (!std::is_void_v<T>) return take();
  }

  [[nodiscard]] bool done() const { return handle_.done(); }
  TaskValue<T> take() { return *std::move(handle_.promise().value); }

 private:
  friend class Scheduler;
  using Handle = std::coroutine_handle<promise_type>;

  explicit Task(Handle handle) : handle_(handle) {}

  Handle handle_;
};

}  // namespace velmorak
