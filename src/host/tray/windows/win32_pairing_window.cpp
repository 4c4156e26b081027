/*
 * Shows the pairing window with its owner-drawn buttons, and passes clicks, keys and timer ticks
 * to the pairing flow. The window class and the flow must be set by start() before the first
 * show(), which creates the window if there is none and otherwise lays out the same one again.
 * Painting relies on the view, scale and fonts that show() stored. However the window is closed,
 * WM_DESTROY drops its fonts and buttons.
 */
#include "host/tray/windows/win32_pairing_window.h"

// Needs the types of windows.h.
#include <commctrl.h>

#include <array>

#include "host/tray/painting.h"
#include "host/tray/windows/window_class.h"
#include "os/windows/wide.h"

namespace velmorak::host {
namespace {

constexpr wchar_t kClassName[] = L"VelmorakPairing";
// WS_CLIPCHILDREN keeps the canvas, which is copied over the whole client area, from painting over
// the buttons.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExtendedStyle = WS_EX_TOPMOST;
constexpr UINT_PTR kTickTimer = 1;
// WDA_EXCLUDEFROMCAPTURE, which MinGW's headers lack.
constexpr DWORD kExcludeFromCapture = 0x11;

}  // namespace

Result<> Win32PairingWindow::start(PairingFlow& flow) {
  flow_ = &flow;
  return register_window_class<Win32PairingWindow>(kClassName);
}

Result<> Win32PairingWindow::show(PairingView view) {
  if (!window_) RETURN_IF_ERROR(create());
  view_ = std::move(view);
  // Read again each time, since the window may have another DPI by now. The fonts, the layout and
  // the frame all follow from it.
  px_ = Scale{static_cast<int>(GetDpiForWindow(window_))};
  fonts_.emplace(px_.dpi);
  for (const HWND button : std::exchange(buttons_, {})) DestroyWindow(button);
  // Its button is gone, and Windows may give the same handle to a new window.
  hovered_ = nullptr;

  const WindowLayout layout = layout_of(view_, px_);
  centre(layout.size);
  for (const ButtonLayout& button : layout.buttons) add_button(button);
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  // Only after the window is activated, because activation gives the focus to the window itself.
  for (const ButtonLayout& button : layout.buttons) {
    if (button.has_focus) SetFocus(GetDlgItem(window_, std::to_underlying(button.id)));
  }
  InvalidateRect(window_, nullptr, TRUE);
  // Setting a timer with the same number replaces it, so showing the window again does not add a
  // second one.
  SetTimer(window_, kTickTimer, 1000, nullptr);
  return {};
}

void Win32PairingWindow::bring_to_front() { SetForegroundWindow(window_); }

void Win32PairingWindow::repaint_countdown() {
  if (const auto line = layout_of(view_, px_).countdown) {
    const RECT area = to_win32(*line);
    // The next paint still draws the whole view, but its context is clipped to this line.
    InvalidateRect(window_, &area, FALSE);
  }
}

void Win32PairingWindow::set_button_text(ButtonId id, std::string_view text) {
  SetDlgItemTextW(window_, std::to_underlying(id), os::to_wide(text).c_str());
}

void Win32PairingWindow::close() {
  // The handle is cleared before the window is destroyed, which tells WM_DESTROY that the program
  // closed it and that the flow need not hear of it.
  if (window_) DestroyWindow(std::exchange(window_, nullptr));
}

bool Win32PairingWindow::route_key(MSG& message) {
  // Keys go to the window with the focus, which may be a button, so its top-level window is
  // compared.
  if (message.message != WM_KEYDOWN || !window_ || GetAncestor(message.hwnd, GA_ROOT) != window_) {
    return false;
  }
  if (message.wParam == VK_TAB) {
    // Before the focus moves, so that the button that takes it shows it.
    keyboard_used_ = true;
    return IsDialogMessageW(window_, &message);
  }
  if (message.wParam != VK_ESCAPE && message.wParam != VK_RETURN) return false;

  std::optional<ButtonId> focused;
  // A button's control number is its ButtonId. When the window itself has the focus, no button is
  // named.
  if (message.hwnd != window_) focused = ButtonId{GetDlgCtrlID(message.hwnd)};
  const DialogKey key = message.wParam == VK_ESCAPE ? DialogKey::Escape : DialogKey::Enter;
  return flow_->key_pressed(key, focused, Clock::now());
}

LRESULT Win32PairingWindow::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    KillTimer(window, kTickTimer);
    buttons_.clear();
    fonts_.reset();
    // Still set only if the window was closed by other means than close(), such as its title bar.
    // It is null before the flow is called, so a close() from there finds nothing left to destroy.
    if (std::exchange(window_, nullptr)) flow_->close();
    return 0;
  }
  // Messages also come while the window is being created or destroyed.
  if (!window_ || !fonts_) return DefWindowProcW(window, message, wparam, lparam);

  switch (message) {
    case WM_COMMAND:
      flow_->button_clicked(ButtonId{LOWORD(wparam)}, Clock::now());
      return 0;
    case WM_TIMER:
      flow_->tick(Clock::now());
      return 0;
    // Claims that the background is erased. The canvas covers all of it anyway, and erasing first
    // would flicker.
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT:
      paint();
      return 0;
    case WM_DRAWITEM:
      draw_button(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// An owner-drawn button is not told when the mouse is over it.
LRESULT CALLBACK Win32PairingWindow::button_subclass_proc(HWND button, UINT message, WPARAM wparam,
                                                          LPARAM lparam, UINT_PTR, DWORD_PTR self) {
  HWND& hovered = reinterpret_cast<Win32PairingWindow*>(self)->hovered_;
  // Tracking ends with each WM_MOUSELEAVE, so it is requested anew whenever the mouse enters.
  // Later moves over the same button change nothing.
  if (message == WM_MOUSEMOVE && hovered != button) {
    TRACKMOUSEEVENT leaving{.cbSize = sizeof leaving, .dwFlags = TME_LEAVE, .hwndTrack = button};
    TrackMouseEvent(&leaving);
    hovered = button;
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_MOUSELEAVE) {
    // The next button may have seen the mouse before this one hears that it left, and must then
    // stay the hovered one.
    if (hovered == button) hovered = nullptr;
    InvalidateRect(button, nullptr, FALSE);
  }
  return DefSubclassProc(button, message, wparam, lparam);
}

Result<> Win32PairingWindow::create() {
  window_ = CreateWindowExW(kExtendedStyle, kClassName, os::to_wide(kProductName).c_str(), kStyle,
                            0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window_) return os::last_failure();
  keyboard_used_ = false;
  SetWindowDisplayAffinity(window_, kExcludeFromCapture);
  // Hides the focus until the keyboard is used. Buttons report this state as ODS_NOFOCUSRECT when
  // they are drawn.
  SendMessageW(window_, WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
  return {};
}

void Win32PairingWindow::centre(Size client) {
  RECT frame{0, 0, client.width, client.height};
  // The layout gives the size inside the frame. With borders of 8 pixels, a client width of 400
  // becomes -8 to 408, so the window is 416 wide and starts at 752 on a screen of 1920.
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExtendedStyle, px_.dpi);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(window_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
}

void Win32PairingWindow::add_button(const ButtonLayout& layout) {
  // For a child window the menu argument is its control number, by which clicks, drawing and
  // set_button_text() find the button.
  const auto id = static_cast<UINT_PTR>(layout.id);
  const HWND button =
      CreateWindowExW(0, L"BUTTON", os::to_wide(layout.text).c_str(),
                      WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, layout.area.left,
                      layout.area.top, layout.area.width(), layout.area.height(), window_,
                      reinterpret_cast<HMENU>(id), GetModuleHandleW(nullptr), nullptr);
  if (!button) return;
  SetWindowSubclass(button, button_subclass_proc, id, reinterpret_cast<DWORD_PTR>(this));
  buttons_.push_back(button);
}

void Win32PairingWindow::paint() {
  PAINTSTRUCT painting;
  if (const HDC dc = BeginPaint(window_, &painting)) {
    RECT client{};
    GetClientRect(window_, &client);
    const Size size{client.right, client.bottom};
    // Must be destroyed before EndPaint, since its destructor copies the picture to the context
    // that EndPaint releases.
    GdiCanvas canvas(dc, size, *fonts_);
    paint_pairing_window(canvas, px_, size, view_, Clock::now());
  }
  EndPaint(window_, &painting);
}

void Win32PairingWindow::draw_button(const DRAWITEMSTRUCT& item) {
  // Holds 63 characters and the final zero; a longer text is cut.
  std::array<wchar_t, 64> text{};
  GetWindowTextW(item.hwndItem, text.data(), text.size());
  const auto has = [&item](UINT state) { return (item.itemState & state) != 0; };
  // Wine never hides the focus, so the window remembers for itself whether Tab has been pressed.
  const bool hides_focus = has(ODS_NOFOCUSRECT) || !keyboard_used_;
  const Size size{item.rcItem.right, item.rcItem.bottom};
  GdiCanvas canvas(item.hDC, size, *fonts_);
  paint_button(canvas, px_, size, view_, static_cast<ButtonId>(item.CtlID),
               os::from_wide(text.data()),
               {.hovered = hovered_ == item.hwndItem,
                .pressed = has(ODS_SELECTED),
                .shows_focus = has(ODS_FOCUS) && !hides_focus});
}

}  // namespace velmorak::host
