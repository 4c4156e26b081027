#include "host/send_input/input_queue.h"

#include "host/send_input/injector.h"
#include "host/send_input/pointer_tracker.h"

namespace velmorak::host {
namespace {

std::size_t text_bytes_of(const InputRequest& request) {
  const auto* inject = std::get_if<Inject>(&request);
  const auto* text = inject ? std::get_if<proto::Text>(&inject->message) : nullptr;
  return text ? text->text.size() : 0;
}

// Input that only moves the pointer, which a later move makes pointless.
bool only_moves(const InputRequest& request) {
  const auto* inject = std::get_if<Inject>(&request);
  if (!inject) return false;
  if (std::holds_alternative<proto::PointerMove>(inject->message)) return true;
  const auto* pen = std::get_if<proto::Pen>(&inject->message);
  return pen && (pen->sample.phase == proto::PenPhase::Moved ||
                 pen->sample.phase == proto::PenPhase::Hover);
}

bool is_scroll(const InputRequest& request) {
  const auto* inject = std::get_if<Inject>(&request);
  return inject && std::holds_alternative<proto::Scroll>(inject->message);
}

// Adds a scroll to one that waits, so that a burst of them costs one.
bool adds_to(InputRequest& waiting, const InputRequest& request) {
  auto* last = std::get_if<Inject>(&waiting);
  auto* sum = last ? std::get_if<proto::Scroll>(&last->message) : nullptr;
  const auto* scroll = std::get_if<proto::Scroll>(&std::get<Inject>(request).message);
  return sum && scroll && add_scroll(sum->event, last->scrolls, scroll->event);
}

}  // namespace

void InputQueue::push(InputRequest request, Instant now) {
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
      heard_at_ = now;
      // It need only wake the thread, which input that waits does.
      if (!waiting_.empty()) return;
      waiting_.push_back({std::move(request), now});
    } else {
      heard_at_ = now;
      warn = !admit(std::move(request), now) && !std::exchange(dropping_, true);
    }
  }
  if (warn) kInputLog.warn("input comes faster than the PC takes it, dropping some");
  work_.notify_one();
}

bool InputQueue::admit(InputRequest request, Instant now) {
  const proto::Message& message = std::get<Inject>(request).message;
  if (held_.release(message)) {
    waiting_.push_back({std::move(request), now});
    return true;
  }
  if (joins_waiting(request, now)) return true;
  const std::size_t bytes = text_bytes_of(request);
  if (!fits(bytes)) return false;
  held_.press(message);
  text_bytes_ += bytes;
  waiting_.push_back({std::move(request), now});
  return true;
}

// A move takes the place of a waiting move, and a scroll adds to a waiting scroll of the same
// phases, where nothing or only one of the other kind has come since: a wheel turned while the
// pointer moves, delivered at once after a stall, then costs two requests as well.
bool InputQueue::joins_waiting(InputRequest& request, Instant now) {
  const bool moves = only_moves(request);
  const bool scrolls = is_scroll(request);
  if (!moves && !scrolls) return false;
  for (auto at = waiting_.rbegin(); at != waiting_.rend() && at - waiting_.rbegin() < 2; ++at) {
    if (moves && only_moves(at->request)) {
      *at = {std::move(request), now};
    } else if (!scrolls || !adds_to(at->request, request)) {
      // Only a request of the other kind may be passed over.
      if (moves ? is_scroll(at->request) : only_moves(at->request)) continue;
      return false;
    }
    // What came after it now counts as having come with it, so that the times stay in order.
    for (auto later = at.base() - 1; later != waiting_.end(); ++later) later->came = now;
    return true;
  }
  return false;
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
  return pop_front();
}

bool InputQueue::lets_go() {
  const std::scoped_lock lock(mutex_);
  return stopping_ || releasing_;
}

Instant InputQueue::heard_at() {
  const std::scoped_lock lock(mutex_);
  return heard_at_;
}

void InputQueue::throw_away_until(Instant heard) {
  const std::scoped_lock lock(mutex_);
  while (!waiting_.empty() && waiting_.front().came <= heard) (void)pop_front();
  // What was let in then holds nothing any more, once the thread has let go.
  if (waiting_.empty()) held_.clear();
}

bool InputQueue::fits(std::size_t text_bytes) const {
  return waiting_.size() < limits_.requests && text_bytes_ + text_bytes <= limits_.text_bytes;
}

InputRequest InputQueue::pop_front() {
  InputRequest next = std::move(waiting_.front().request);
  waiting_.pop_front();
  text_bytes_ -= text_bytes_of(next);
  if (waiting_.empty()) dropping_ = false;
  return next;
}

void InputQueue::clear() {
  waiting_.clear();
  text_bytes_ = 0;
  held_.clear();
  dropping_ = false;
}

}  // namespace velmorak::host
