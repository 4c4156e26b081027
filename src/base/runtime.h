#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/task.h"

namespace boost::asio {
class io_context;
}

namespace velmorak {

class Scheduler;

// Owns a task that runs by itself on a Runtime. Destroying the Job cancels the task; from another
// thread, that waits for the runtime's next turn. A task may destroy its own Job: it then runs on
// to its next wait.
class [[nodiscard]] Job {
 public:
  Job() = default;
  Job(Job&&) = default;
  Job& operator=(Job&& other) noexcept;
  ~Job() { cancel(); }

  void cancel();
  // Leaves the task to the runtime, which cancels it when it stops.
  void detach() && { scheduler_.reset(); }
  // Only on the runtime's thread.
  [[nodiscard]] bool running() const;

 private:
  friend class Scheduler;
  Job(std::weak_ptr<Scheduler> scheduler, std::uint64_t id)
      : scheduler_(std::move(scheduler)), id_(id) {}

  std::weak_ptr<Scheduler> scheduler_;
  std::uint64_t id_ = 0;
};

// One thread that runs tasks, timers and sockets. Its tasks take turns only where they wait, so
// what they share with each other needs no lock. The methods are safe on any thread.
class Runtime {
 public:
  explicit Runtime(std::string thread_name = "runtime");
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Cancels the tasks that are left, newest first, and joins the thread.
  ~Runtime();

  Job spawn(Task<> task);

  // Runs `function` on the runtime's thread, soon.
  void post(std::move_only_function<void()> function);

  // Runs `function` on the runtime's thread and waits for its result. This is how other threads
  // create, use and destroy objects that belong to the runtime.
  template <class Function, class T = std::invoke_result_t<Function&>>
  T call(Function function) {
    if constexpr (std::is_void_v<T>) {
      call_and_wait(std::ref(function));
    } else {
      std::optional<T> result;
      call_and_wait([&] { result.emplace(function()); });
      return *std::move(result);
    }
  }

  // Runs `task` to its end and waits for its result. Never on the runtime's own thread.
  template <class T>
  T block_on(Task<T> task) {
    std::optional<T> result;
    block_on(store_result(std::move(task), result));
    return *std::move(result);
  }
  void block_on(Task<> task);

 private:
  template <class T>
  static Task<> store_result(Task<T> task, std::optional<T>& result) {
    result.emplace(co_await task);
  }

  void call_and_wait(const std::function<void()>& function);

  std::shared_ptr<Scheduler> scheduler_;
  std::thread thread_;
};

// The rest of this file is for code that runs on a runtime's thread, and acts on that runtime.

// The task starts on a later turn, never inside this call.
Job spawn(Task<> task);

Task<> sleep_until(Instant deadline);
inline Task<> sleep_for(Duration duration) { return sleep_until(Clock::now() + duration); }

// Lets everything else that is ready take a turn.
Task<> yield();

boost::asio::io_context& current_io_context();

// Owns any number of tasks, forgets those that have ended, and cancels the rest with itself.
class JobSet {
 public:
  void spawn(Task<> task);

 private:
  std::vector<Job> jobs_;
};

// The way back to a suspended task, for writing a new kind of wait. The awaiter owns it, so a wake
// that comes after the task was cancelled finds nothing to resume.
class Waker {
 public:
  explicit Waker(std::coroutine_handle<> suspended);

  // Resumes the task on a later turn of its runtime. Safe on any thread while the Waker lives.
  void wake() const;

 private:
  friend class Scheduler;
  struct Suspension {
    Scheduler& scheduler;
    std::uint64_t job;
    std::coroutine_handle<> coroutine;
  };

  std::shared_ptr<Suspension> suspension_;
};

}  // namespace velmorak
