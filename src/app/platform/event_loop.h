#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/result.h"

namespace velmorak::app {

class MessagePump;

// The main thread's loop. It runs the work that is posted to it one piece at a time and in order,
// and on Windows also dispatches the thread's window messages.
class EventLoop {
  struct Queue;

 public:
  using Work = std::move_only_function<void()>;

  // The way into the loop from any thread. It may be copied, and may outlive the loop.
  class Proxy {
   public:
    // Never blocks. False when the loop has ended; work that has not run by then never does.
    bool post(Work work) const;

   private:
    friend class EventLoop;
    explicit Proxy(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    std::shared_ptr<Queue> queue_;
  };

  static Result<std::unique_ptr<EventLoop>> create();
  ~EventLoop();

  [[nodiscard]] Proxy proxy() const { return Proxy(queue_); }

  // Returns the code given to `exit`, or nothing when the deadline came first. Posted work runs
  // only inside this call, and never inside other work.
  std::optional<int> run(std::optional<Instant> deadline);

  // Ends `run` after the current piece of work.
  void exit(int code) { exit_code_ = code; }

 private:
  EventLoop();
  void drain();
  void close();

  std::shared_ptr<Queue> queue_;
  std::unique_ptr<MessagePump> pump_;
  std::optional<int> exit_code_;
  bool may_drain_ = false;
};

}  // namespace velmorak::app
