#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/result.h"

namespace velmorak::app {

// The system's way of making the UI thread wait. Only EventLoop uses it.
class MessagePump {
 public:
  virtual ~MessagePump() = default;

  // Has `on_wake` called on the UI thread. Safe on any thread, and never blocks.
  virtual void wake() = 0;

  // Waits for something to happen, at most until the deadline, and handles it.
  virtual void pump(std::optional<Instant> deadline) = 0;
};

Result<std::unique_ptr<MessagePump>> create_message_pump(std::function<void()> on_wake);

}  // namespace velmorak::app
