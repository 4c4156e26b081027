/*
 * Lets the UI thread sleep in its Windows message queue, so that one wait covers both wakes and
 * ordinary window messages. A wake is posted to a message-only window; whichever loop dispatches
 * it reaches window_proc, which finds the pump through the window's user data and runs the
 * callback. Windows ties a window to the thread that created it, so the pump must be created,
 * pumped and destroyed on one thread.
 */
#include "app/platform/message_pump.h"

#include <windows.h>

#include <algorithm>

#include "app/platform/windows/window_messages.h"
#include "os/windows/win_error.h"

namespace velmorak::app {
namespace {

constexpr wchar_t kWindowClass[] = L"VelmorakEvents";
constexpr UINT kWake = WM_APP;

// A wake is a message to a window rather than to the thread, so that it also arrives while Windows
// runs a loop of its own: the picture keeps moving while the user drags the window.
class WindowPump final : public MessagePump {
 public:
  WindowPump(HWND window, std::function<void()> on_wake)
      : window_(window), on_wake_(std::move(on_wake)) {
    // The window keeps this address, so the pump must stay where it was built.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~WindowPump() override { DestroyWindow(window_); }

  void wake() override { PostMessageW(window_, kWake, 0, 0); }

  void pump(std::optional<Instant> deadline) override {
    // One message per call, so that the caller can check its exit code and deadline in between.
    if (dispatch_message()) return;
    DWORD limit = INFINITE;
    if (deadline) {
      // Rounding up turns 0.4 ms into 1 rather than into a wait of zero that would spin. The upper
      // bound stays below INFINITE, which would mean no deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      limit = static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
    }
    wait_for_message(limit);
  }

  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kWake) return DefWindowProcW(window, message, wparam, lparam);
    reinterpret_cast<WindowPump*>(GetWindowLongPtrW(window, GWLP_USERDATA))->on_wake_();
    return 0;
  }

 private:
  HWND window_;
  std::function<void()> on_wake_;
};

}  // namespace

Result<std::unique_ptr<MessagePump>> create_message_pump(std::function<void()> on_wake) {
  const WNDCLASSW window_class{.lpfnWndProc = WindowPump::window_proc,
                               .hInstance = GetModuleHandleW(nullptr),
                               .lpszClassName = kWindowClass};
  // The result is not needed: without the class, creating the window fails and reports it.
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
  if (window == nullptr) return os::last_failure();
  return std::make_unique<WindowPump>(window, std::move(on_wake));
}

}  // namespace velmorak::app
