#include "os/single_instance.h"

#include <thread>

#include "os/windows/handle.h"
#include "os/windows/running_instance.h"
#include "os/windows/wide.h"

namespace velmorak::os {
namespace {

// "VLKR" in little-endian order.
constexpr ULONG_PTR kHandOverTag = 0x524B4C56;

LRESULT CALLBACK handover_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (message != WM_COPYDATA || !data || data->dwData != kHandOverTag) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  const auto* callback =
      reinterpret_cast<HandOverListener::Callback*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  const std::string_view text(static_cast<const char*>(data->lpData), data->cbData);
  if (callback) (*callback)(to_utf8(to_utf32(text)));
  return TRUE;
}

}  // namespace

Result<InstanceLock> InstanceLock::acquire(std::string_view program) {
  const std::wstring name = L"Local\\" + to_wide(program);
  Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex) return last_failure();
  if (GetLastError() == ERROR_ALREADY_EXISTS) return InstanceLock(nullptr);
  return InstanceLock(std::move(mutex));
}

WinResult<HWND> find_running_instance(std::string_view window_class) {
  const std::wstring name = to_wide(window_class);
  for (int retries = 0;; ++retries) {
    // FindWindowW need not set an error when it merely finds nothing.
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    if (const HWND window = FindWindowW(name.c_str(), nullptr)) {
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      AllowSetForegroundWindow(process);
      return window;
    }
    if (retries == kHandOverRetries) return last_failure();
    std::this_thread::sleep_for(kHandOverRetryInterval);
  }
}

Result<> hand_over(std::string_view program, std::string_view text) {
  ASSIGN_OR_RETURN(const HWND window, find_running_instance(program));
  if (text.size() > MAXDWORD) return fail("too long to hand over");

  COPYDATASTRUCT data{kHandOverTag, static_cast<DWORD>(text.size()),
                      const_cast<char*>(text.data())};
  DWORD_PTR taken = 0;
  if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                           SMTO_ABORTIFHUNG, kHandOverAnswerLimit.count(), &taken)) {
    return last_failure();
  }
  if (!taken) return fail("the running app did not take it");
  return {};
}

struct HandOverListener::State {
  Callback callback;
  Owned<HWND, DestroyWindow> window;
};

Result<HandOverListener> HandOverListener::start(std::string_view program, Callback callback) {
  const std::wstring name = to_wide(program);
  const WNDCLASSW window_class{.lpfnWndProc = handover_window_proc,
                               .hInstance = GetModuleHandleW(nullptr),
                               .lpszClassName = name.c_str()};
  if (!RegisterClassW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return last_failure();
  }

  auto state = std::make_shared<State>(std::move(callback));
  state->window.reset(CreateWindowExW(0, name.c_str(), L"Fenwiq", 0, 0, 0, 0, 0, nullptr, nullptr,
                                      window_class.hInstance, nullptr));
  if (!state->window) return last_failure();
  SetWindowLongPtrW(state->window.get(), GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(&state->callback));
  return HandOverListener(std::move(state));
}

}  // namespace velmorak::os
