#pragma once

#include <functional>
#include <memory>

#include "app/keys/key_router.h"
#include "base/clock.h"

namespace velmorak::app {

// How often a hook calls `KeyRouter::on_timer`.
inline constexpr auto kKeysTimerInterval = 250ms;

// The system's way to see a key before any window does. It is made, run and destroyed on the keys
// thread, and destroying it gives the keyboard back.
class KeyboardHook {
 public:
  // Ends `run`. It may be called on any thread, and also when the hook is gone.
  using Stopper = std::function<Result<>()>;

  virtual ~KeyboardHook() = default;

  [[nodiscard]] virtual Stopper stopper() const = 0;

  // Feeds the router until it is stopped.
  virtual void run() = 0;
};

Result<std::unique_ptr<KeyboardHook>> hook_keyboard(NativeWindow window, KeyRouter& router);

}  // namespace velmorak::app
