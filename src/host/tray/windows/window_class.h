/*
 * Registers a window class with one window procedure that finds the object behind each window and
 * hands it the message. The object's pointer arrives with the creation data and is kept in the
 * window's user data, so the object must stay at the same address for as long as the window lives.
 */
#pragma once

#include <windows.h>

#include "host/tray/windows/gdi_canvas.h"
#include "os/windows/win_error.h"

namespace velmorak::host {

// Registers a class whose windows pass their messages to `Owner::window_proc`, of the object that
// CreateWindowExW is given as its last argument.
template <class Owner>
Result<> register_window_class(const wchar_t* name) {
  const auto forward = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      void* creator = reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creator));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no owner is
    // stored yet.
    return owner ? owner->window_proc(window, message, wparam, lparam)
                 : DefWindowProcW(window, message, wparam, lparam);
  };

  const HINSTANCE program = GetModuleHandleW(nullptr);
  const WNDCLASSW window_class{.style = CS_HREDRAW | CS_VREDRAW,
                               .lpfnWndProc = forward,
                               .hInstance = program,
                               .hIcon = LoadIconW(program, MAKEINTRESOURCEW(kProgramIconId)),
                               .hCursor = LoadCursorW(nullptr, IDC_ARROW),
                               .lpszClassName = name};
  if (!window_class.hCursor || !RegisterClassW(&window_class)) return os::last_failure();
  return {};
}

}  // namespace velmorak::host
