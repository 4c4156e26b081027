/*
 * Runs the keyboard hook on a thread of its own and ties it to an object that the caller owns.
 * spawn_keys_thread waits for a single report from the new thread, either an error or the hook's
 * stopper. Destroying the object calls that stopper, which lets run return and the thread clean
 * up. Both sides share the router, but the owner only reads capturing from it.
 */
#include "app/keys/keys_thread.h"

#include <thread>

#include "app/keys/keyboard_hook.h"
#include "base/channel.h"
#include "base/thread.h"

namespace velmorak::app {
namespace {

using Report = Result<KeyboardHook::Stopper>;

void keys_thread_main(NativeWindow window, std::shared_ptr<KeyRouter> router,
                      OneShotSender<Report> ready) {
  set_thread_name("keys");
  auto hook = hook_keyboard(window, *router);
  if (!hook) {
    ready.send(std::unexpected(hook.error()));
    return;
  }
  // Has to come before run, which blocks until the stopper is used, while the spawning thread
  // waits for this report.
  ready.send((*hook)->stopper());
  (*hook)->run();
  // Only after run, so that no further key meets the emptied sink, and before the hook that refers
  // to the router goes.
  router->finish();
  hook->reset();
  kKeysLog.info("keys: the hook is off");
}

class RunningKeysThread final : public KeysThread {
 public:
  RunningKeysThread(std::shared_ptr<const KeyRouter> router, std::jthread thread,
                    KeyboardHook::Stopper stop)
      : router_(std::move(router)), thread_(std::move(thread)), stop_(std::move(stop)) {}

  ~RunningKeysThread() override {
    if (const auto stopped = stop_(); !stopped) {
      kKeysLog.warn("stopping the keys thread: {}", stopped.error());
      // Without a stop signal run may never return, and the join in the jthread's destructor would
      // hang the caller. The detached thread keeps the router alive through its own shared
      // pointer.
      thread_.detach();
    }
  }

  bool capturing() const override { return router_->capturing(); }

 private:
  std::shared_ptr<const KeyRouter> router_;
  std::jthread thread_;
  KeyboardHook::Stopper stop_;
};

}  // namespace

Result<std::unique_ptr<KeysThread>> spawn_keys_thread(NativeWindow window, proto::Os host_os,
                                                      KeySink sink) {
  const auto router = std::make_shared<KeyRouter>(host_os, std::move(sink));
  auto [ready, reports] = oneshot<Report>();
  ASSIGN_OR_RETURN(auto thread, start_thread(keys_thread_main, window, router, std::move(ready)));
  // The fallback error covers a thread that ends without having sent a report.
  ASSIGN_OR_RETURN(auto stop, reports.receive_blocking().value_or(fail("the keys thread ended")));
  kKeysLog.info("keys: the hook is on");
  return std::make_unique<RunningKeysThread>(router, std::move(thread), std::move(stop));
}

}  // namespace velmorak::app
