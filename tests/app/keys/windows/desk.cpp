/*
 * Plays a keyboard with injected system input and owns two top-level windows, one for the app and
 * one to take the foreground from it. Both belong to the creating thread, so one message queue
 * receives their keys. Whoever changes the foreground or sends a key also drains that queue, and
 * the presses found there add up in one list.
 */
#include "../desk.h"

#include <map>

#include "os/windows/handle.h"

namespace velmorak::app {
namespace {

struct WindowsKey {
  BYTE virtual_key;
  BYTE scan_code;
  // Home shares its scan code 0x47 with the 7 of the number pad; this flag tells them apart.
  bool extended = false;
};

const std::map<Key, WindowsKey> kKeys = {{Key::A, {'A', 0x1E}},
                                         {Key::B, {'B', 0x30}},
                                         {Key::Tab, {VK_TAB, 0x0F}},
                                         {Key::Home, {VK_HOME, 0x47, true}},
                                         {Key::Control, {VK_LCONTROL, 0x1D}},
                                         {Key::Shift, {VK_LSHIFT, 0x2A}},
                                         {Key::Alt, {VK_LMENU, 0x38}},
                                         {Key::Gui, {VK_LWIN, 0x5B, true}}};

class WindowsDesk final : public Desk {
 public:
  WindowsDesk() { put_app_in_front(true); }

  NativeWindow app_window() const override {
    return NativeWindow{reinterpret_cast<std::uintptr_t>(app_.get())};
  }

  void put_app_in_front(bool in_front) override {
    // Takes in the keys of the old foreground window first. PeekMessageW also handles messages
    // that were sent to the windows, so they stay responsive.
    typed_locally();
    SetForegroundWindow(in_front ? app_.get() : other_.get());
  }

  void set_key(Key key, bool is_down) override {
    const auto [virtual_key, scan_code, extended] = kKeys.at(key);
    keybd_event(virtual_key, scan_code,
                (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (is_down ? 0 : KEYEVENTF_KEYUP), 0);
    typed_locally();
  }

  // Keys are not dispatched, or Alt would open the window's menu.
  std::vector<Key> typed_locally() override {
    for (MSG message; PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);) {
      // With Alt held, a press arrives as WM_SYSKEYDOWN. Releases and characters leave the queue
      // unrecorded.
      if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) continue;
      for (const auto& [key, codes] : kKeys) {
        // Bits 16 to 23 of lParam hold the scan code: for Home, 0x01470001 gives 0x0147, then
        // 0x47.
        if (codes.scan_code == LOBYTE(HIWORD(message.lParam))) typed_.push_back(key);
      }
    }
    return typed_;
  }

 private:
  using Window = os::Owned<HWND, DestroyWindow>;

  static Window open_window() {
    return Window(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                  200, nullptr, nullptr, nullptr, nullptr));
  }

  // DestroyWindow works only on the thread that created the window, so the desk has to be made and
  // destroyed on the same one.
  Window other_ = open_window();
  Window app_ = open_window();
  std::vector<Key> typed_;
};

}  // namespace

std::unique_ptr<Desk> Desk::create() { return std::make_unique<WindowsDesk>(); }

}  // namespace velmorak::app
