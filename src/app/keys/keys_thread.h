#pragma once

#include <functional>
#include <memory>

#include "app/platform/native_window.h"
#include "base/result.h"
#include "proto/message.h"

namespace velmorak::app {

// Takes each key for the host. It is called on the keys thread and must not block.
using KeySink = std::function<void(const proto::Key&)>;

// Takes the keyboard, system combinations included, while the app's window is in front. The UI
// thread owns it. Destroying it releases the keys that are down on the host, gives the keyboard
// back and joins the thread, after which the sink is gone.
class KeysThread {
 public:
  virtual ~KeysThread() = default;

  // False while Ctrl+Alt+Home keeps the keys on this PC. A key that reaches the page although this
  // is true and the window is in front tells the app that the system has dropped the hook.
  [[nodiscard]] virtual bool capturing() const = 0;
};

// Returns once the hook is on.
Result<std::unique_ptr<KeysThread>> spawn_keys_thread(NativeWindow window, proto::Os host_os,
                                                      KeySink sink);

}  // namespace velmorak::app
