#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/result.h"

// Keeps a program to one instance for each user, and lets a second start pass its errand on.
// `program` is a name such as "VelmorakApp". On Windows it names a mutex and a window class; on
// Linux a lock file and a socket in the user's runtime folder.

namespace velmorak::os {

// A second start may come before the first is ready for it, so it looks for about five seconds.
inline constexpr int kHandOverRetries = 50;
inline constexpr auto kHandOverRetryInterval = 100ms;
inline constexpr auto kHandOverAnswerLimit = 5000ms;

class InstanceLock {
 public:
  static Result<InstanceLock> acquire(std::string_view program);

  // False when another process held the lock; this object then holds nothing.
  [[nodiscard]] bool is_first() const { return held_ != nullptr; }

 private:
  explicit InstanceLock(std::shared_ptr<void> held) : held_(std::move(held)) {}

  std::shared_ptr<void> held_;
};

// In the second instance: gives the text to the first one's listener, and lets that instance take
// the foreground.
Result<> hand_over(std::string_view program, std::string_view text);

// In the first instance: receives what second starts hand over, as valid UTF-8. On Windows the
// callback runs in the message loop of the thread that owns this object, and on Linux on a thread
// of its own, so it should do no more than post an event.
class HandOverListener {
 public:
  using Callback = std::function<void(std::string text)>;

  static Result<HandOverListener> start(std::string_view program, Callback callback);

 private:
  struct State;

  explicit HandOverListener(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace velmorak::os
