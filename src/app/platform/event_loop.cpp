#include "app/platform/event_loop.h"

#include <mutex>
#include <vector>

#include "app/platform/message_pump.h"

namespace velmorak::app {

struct EventLoop::Queue {
  std::vector<Work> take() {
    const std::scoped_lock lock(mutex);
    return std::exchange(waiting, {});
  }

  std::mutex mutex;
  std::vector<Work> waiting;
  MessagePump* pump = nullptr;  // Null once the loop has ended.
};

bool EventLoop::Proxy::post(Work work) const {
  const std::scoped_lock lock(queue_->mutex);
  if (queue_->pump == nullptr) return false;
  if (queue_->waiting.empty()) queue_->pump->wake();
  queue_->waiting.push_back(std::move(work));
  return true;
}

Result<std::unique_ptr<EventLoop>> EventLoop::create() {
  std::unique_ptr<EventLoop> loop(new EventLoop);
  ASSIGN_OR_RETURN(loop->pump_, create_message_pump([self = loop.get()] { self->drain(); }));
  loop->queue_->pump = loop->pump_.get();
  return loop;
}

EventLoop::EventLoop() : queue_(std::make_shared<Queue>()) {}

EventLoop::~EventLoop() { close(); }

std::optional<int> EventLoop::run(std::optional<Instant> deadline) {
  may_drain_ = true;
  drain();
  while (!exit_code_ && (!deadline || Clock::now() < *deadline)) pump_->pump(deadline);
  may_drain_ = false;
  close();
  return exit_code_;
}

void EventLoop::drain() {
  // A call into the shell or the web view may dispatch window messages, wakes among them.
  if (!std::exchange(may_drain_, false)) return;
  for (Work& work : queue_->take()) {
    if (!exit_code_) work();
  }
  may_drain_ = true;

  // What was posted meanwhile gets a wake of its own, in case the first one was swallowed above.
  const std::scoped_lock lock(queue_->mutex);
  if (!queue_->waiting.empty()) pump_->wake();
}

void EventLoop::close() {
  {
    const std::scoped_lock lock(queue_->mutex);
    queue_->pump = nullptr;
  }
  queue_->take();
}

}  // namespace velmorak::app
