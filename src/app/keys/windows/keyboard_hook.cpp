#include "app/keys/keyboard_hook.h"

#include "os/windows/handle.h"
#include "os/windows/win_error.h"
#include "viewer/windows/pressed_keys.h"

namespace velmorak::app {
namespace {

// Windows calls a low-level hook on the thread that installed it, from inside GetMessageW. It holds
// up all typing on the desktop meanwhile, and silently removes a hook that is slow.
class LowLevelHook final : public KeyboardHook {
 public:
  LowLevelHook(HWND window, KeyRouter& router) : window_(window), router_(router) {}
  ~LowLevelHook() override { listening_ = nullptr; }

  Result<> install() {
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) {
      kKeysLog.warn("keys: the thread stays at normal priority: {}", os::WinError::last());
    }
    const HMODULE program = GetModuleHandleW(nullptr);
    if (program == nullptr) return os::last_failure();
    hook_.reset(SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook_proc, program, 0));
    if (!hook_) return os::last_failure();
    router_.start(viewer::pressed_keys);
    listening_ = this;

    // Gives the thread its message queue before anyone can post to it.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    return {};
  }

  Stopper stopper() const override {
    return [thread = GetCurrentThreadId()]() -> Result<> {
      if (!PostThreadMessageW(thread, WM_QUIT, 0, 0)) return os::last_failure();
      return {};
    };
  }

  void run() override {
    const UINT_PTR timer = SetTimer(nullptr, 0, kKeysTimerInterval / 1ms, nullptr);
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) {
      if (message.message == WM_TIMER) router_.on_timer(is_in_front(), viewer::pressed_keys);
      router_.drain_key_events();
    }
    KillTimer(nullptr, timer);
    listening_ = nullptr;
  }

 private:
  static LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    const bool swallow = code == HC_ACTION && listening_ != nullptr &&
                         listening_->on_key(*reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam));
    return swallow ? 1 : CallNextHookEx(nullptr, code, wparam, lparam);
  }

  bool on_key(const KBDLLHOOKSTRUCT& key) {
    const bool extended = (key.flags & LLKHF_EXTENDED) != 0;
    const auto usage = viewer::vk_to_hid_usage(key.scanCode, extended, key.vkCode);
    if (!usage) return false;
    const bool in_front = is_in_front();
    const bool swallow = router_.on_key({.usage = *usage,
                                         .is_down = (key.flags & LLKHF_UP) == 0,
                                         .scan_code = key.scanCode,
                                         .extended = extended,
                                         .virtual_key = key.vkCode,
                                         .injected = (key.flags & LLKHF_INJECTED) != 0},
                                        in_front);
    // Has GetMessageW return, so that the loop writes the log.
    if (in_front) PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    return swallow;
  }

  bool is_in_front() const { return GetForegroundWindow() == window_; }

  // A hook procedure has no argument of our choosing.
  static inline thread_local LowLevelHook* listening_ = nullptr;

  const HWND window_;
  KeyRouter& router_;
  os::Owned<HHOOK, UnhookWindowsHookEx> hook_;
};

}  // namespace

Result<std::unique_ptr<KeyboardHook>> hook_keyboard(NativeWindow window, KeyRouter& router) {
  auto hook = std::make_unique<LowLevelHook>(reinterpret_cast<HWND>(window), router);
  RETURN_IF_ERROR(hook->install());
  return hook;
}

}  // namespace velmorak::app
