/*
 * Creates and places the top-level window and turns its messages into calls on the content. open()
 * creates the window, ties it to this object through GWLP_USERDATA and only then sizes it for its
 * monitor and shows it. From there Windows calls window_proc, which finds the object again and
 * lets on_message answer or leave the message to the default procedure. Whether windowed_ holds a
 * placement is the full-screen state, which the handling of scale and display changes consults.
 */
#include "app/web_view/windows/app_window.h"

#include <algorithm>

#include "os/windows/wide.h"
#include "os/windows/win_error.h"

namespace velmorak::app {
namespace {

constexpr wchar_t kWindowClass[] = L"VelmorakWindow";
constexpr WORD kIconResource = 1;
constexpr DWORD kFrame = WS_OVERLAPPEDWINDOW;

// The page's own, shown until the engine has started and at the edges during a resize.
constexpr COLORREF kBackground = RGB(0x14, 0x16, 0x1F);

}  // namespace

AppWindow::~AppWindow() {
  if (handle_ == nullptr) return;
  // The content is on its way out too, and must not hear of the window's last messages.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
}

Result<> AppWindow::open(const WebViewOptions& options) {
  static const HINSTANCE program = GetModuleHandleW(nullptr);
  static const WNDCLASSEXW window_class{
      .cbSize = sizeof(WNDCLASSEXW),
      .lpfnWndProc = window_proc,
      .hInstance = program,
      .hIcon = LoadIconW(program, MAKEINTRESOURCEW(kIconResource)),
      .hCursor = LoadCursorW(nullptr, IDC_ARROW),
      .hbrBackground = CreateSolidBrush(kBackground),
      .lpszClassName = kWindowClass};
  RegisterClassExW(&window_class);
  handle_ = CreateWindowExW(0, kWindowClass, os::to_wide(options.title).c_str(),
                            kFrame | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, nullptr, nullptr, program, nullptr);
  if (handle_ == nullptr) return os::last_failure();
  // Set before the object is tied to the window, since WM_GETMINMAXINFO reads it as soon as
  // take_first_place resizes.
  minimum_size_ = options.minimum_size;
  SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  take_first_place(options.size);
  ShowWindow(handle_, SW_SHOW);
  return {};
}

RECT AppWindow::inner_area() const {
  RECT area{};
  GetClientRect(handle_, &area);
  return area;
}

void AppWindow::bring_to_front() {
  if (is_minimised()) ShowWindow(handle_, SW_RESTORE);
  SetForegroundWindow(handle_);
}

void AppWindow::set_fullscreen(bool on) {
  if (on == is_fullscreen()) return;
  const LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
  if (on) {
    // Stored before the style and place change, because messages sent from inside those calls ask
    // is_fullscreen(). The placement also records a maximised state, so leaving full screen brings
    // that back.
    windowed_ = WINDOWPLACEMENT{.length = sizeof(WINDOWPLACEMENT)};
    GetWindowPlacement(handle_, &*windowed_);
    // Windows would keep a maximised window clear of the taskbar.
    SetWindowLongPtrW(handle_, GWL_STYLE, style & ~LONG_PTR{kFrame | WS_MAXIMIZE});
    move_to(monitor().rcMonitor);
  } else {
    // Emptied first, so that a WM_DPICHANGED on the way back takes the suggested place and not the
    // whole monitor.
    const WINDOWPLACEMENT placement = *std::exchange(windowed_, std::nullopt);
    SetWindowLongPtrW(handle_, GWL_STYLE, style | kFrame);
    SetWindowPlacement(handle_, &placement);
    // Moves nothing; SWP_FRAMECHANGED makes Windows work out the frame anew after the style
    // change.
    SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

LRESULT AppWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null while CreateWindowExW is still running and again once the destructor has cleared it; the
  // default procedure then handles everything.
  auto* self = reinterpret_cast<AppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  const auto result = self ? self->on_message(message, lparam) : std::nullopt;
  return result ? *result : DefWindowProcW(window, message, wparam, lparam);
}

std::optional<LRESULT> AppWindow::on_message(UINT message, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      content_.on_resized();
      return 0;
    case WM_MOVE:
      content_.on_moved();
      return 0;
    case WM_SETFOCUS:
      content_.on_focused();
      return 0;
    case WM_CLOSE:
      content_.on_close_requested();
      return 0;
    case WM_GETMINMAXINFO: {
      const SIZE smallest = outer_size(minimum_size_);
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {smallest.cx, smallest.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT suggested = *reinterpret_cast<const RECT*>(lparam);
      // The suggested rectangle is the window's old one rescaled, which in full screen would no
      // longer match the monitor.
      move_to(is_fullscreen() ? monitor().rcMonitor : suggested);
      return 0;
    }
    case WM_DISPLAYCHANGE:
      if (is_fullscreen() && !is_minimised()) move_to(monitor().rcMonitor);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

SIZE AppWindow::outer_size(WindowSize inner) const {
  // For example, an inner width of 1280 at 144 dpi becomes 1280 * 144 / 96 = 1920 pixels, and the
  // frame is added to that. kFrame is used even in full screen, where the window's own style lacks
  // it.
  const UINT dpi = GetDpiForWindow(handle_);
  const auto scaled = [dpi](int length) {
    return MulDiv(length, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
  };
  RECT area{0, 0, scaled(inner.width), scaled(inner.height)};
  AdjustWindowRectExForDpi(&area, kFrame, FALSE, 0, dpi);
  return {area.right - area.left, area.bottom - area.top};
}

MONITORINFO AppWindow::monitor() const {
  MONITORINFO info{.cbSize = sizeof info};
  GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &info);
  return info;
}

// The monitor, and so the scale, is known only once Windows has placed the window. On a laptop's
// screen the scaled size would reach under the taskbar, so the window is kept to the work area.
void AppWindow::take_first_place(WindowSize inner) {
  const RECT room = monitor().rcWork;
  const SIZE wanted = outer_size(inner);
  const LONG width = std::min(wanted.cx, room.right - room.left);
  const LONG height = std::min(wanted.cy, room.bottom - room.top);
  RECT given{};
  GetWindowRect(handle_, &given);
  // The upper bound cannot fall below the lower one, as std::clamp demands, because width and
  // height were cut to the room above. With a work area from 0 to 1920, a width of 1700 and a
  // given left of 300, left becomes 220.
  const LONG left = std::clamp(given.left, room.left, room.right - width);
  const LONG top = std::clamp(given.top, room.top, room.bottom - height);
  move_to({left, top, left + width, top + height});
}

void AppWindow::move_to(const RECT& place) {
  SetWindowPos(handle_, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace velmorak::app
