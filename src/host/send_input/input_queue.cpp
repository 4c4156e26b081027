#include "host/send_input/input_queue.h"

#include "host/send_input/injector.h"

namespace velmorak::host {
namespace {

std::size_t text_bytes_of(const InputRequest& request) {
  const auto* inject = std::get_if<Inject>(&request);
  const auto* text = inject ? std::get_if<proto::Text>(&inject->message) : nullptr;
  return text ? text->text.size() : 0;
}

}  // namespace

void InputQueue::push(InputRequest request) {
  bool warn = false;
  {
    const std::scoped_lock lock(mutex_);
    if (stopping_) return;
    if (std::holds_alternative<Stop>(request)) {
      stopping_ = true;
      clear();
    } else if (std::holds_alternative<ReleaseAll>(request)) {
      releasing_ = true;
      clear();
    } else if (std::holds_alternative<Heartbeat>(request)) {
      // Input that waits shows as much, once it is taken.
      if (!waiting_.empty()) return;
      waiting_.push_back(std::move(request));
    } else if (const std::size_t bytes = text_bytes_of(request); fits(bytes)) {
      text_bytes_ += bytes;
      waiting_.push_back(std::move(request));
    } else {
      warn = !std::exchange(dropping_, true);
    }
  }
  if (warn) kInputLog.warn("input comes faster than the PC takes it, dropping some");
  work_.notify_one();
}

std::optional<InputRequest> InputQueue::take(std::optional<Instant> deadline) {
  std::unique_lock lock(mutex_);
  const auto ready = [this] { return has_work(); };
  if (!deadline) {
    work_.wait(lock, ready);
  } else if (!work_.wait_until(lock, *deadline, ready)) {
    return std::nullopt;
  }

  if (stopping_) return Stop{};
  if (std::exchange(releasing_, false)) return ReleaseAll{};
  InputRequest next = std::move(waiting_.front());
  waiting_.pop_front();
  text_bytes_ -= text_bytes_of(next);
  if (waiting_.empty()) dropping_ = false;
  return next;
}

bool InputQueue::fits(std::size_t text_bytes) const {
  return waiting_.size() < limits_.requests && text_bytes_ + text_bytes <= limits_.text_bytes;
}

void InputQueue::clear() {
  waiting_.clear();
  text_bytes_ = 0;
  dropping_ = false;
}

}  // namespace velmorak::host
