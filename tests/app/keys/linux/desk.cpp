/*
 * Plays a keyboard and two windows on a virtual X display, one window standing for the app and the
 * other for whatever else may have the focus. Injected keys pass through the X server, so the
 * window manager can claim a shortcut before either window sees it. Presses that do reach a window
 * wait in the connection's queue until typed_locally() moves them into one growing list.
 */
#include "../desk.h"

#include <linux/input-event-codes.h>

#include <map>
#include <stdexcept>

#include "app/platform/linux/x11_window.h"
#include "support/virtual_display.h"

// Last, for their macros.
#include <X11/extensions/XTest.h>

namespace velmorak::app {
namespace {

const std::map<Key, unsigned> kKernelCodes = {{Key::A, KEY_A},
                                              {Key::B, KEY_B},
                                              {Key::Tab, KEY_TAB},
                                              {Key::Home, KEY_HOME},
                                              {Key::Control, KEY_LEFTCTRL},
                                              {Key::Shift, KEY_LEFTSHIFT},
                                              {Key::Alt, KEY_LEFTALT},
                                              {Key::Gui, KEY_LEFTMETA}};
// An X keycode is the kernel's code plus 8: KEY_A is 30, so its keycode is 38.
constexpr unsigned kKeyCodeOffset = 8;

// Its window manager wants Alt+Tab for itself.
class X11Desk final : public Desk {
 public:
  X11Desk() {
    // A held key would otherwise repeat and land in typed_ several times.
    XAutoRepeatOff(x());
    put_app_in_front(true);
  }

  NativeWindow app_window() const override { return NativeWindow{app_}; }

  void put_app_in_front(bool in_front) override {
    const Window window = in_front ? app_ : other_;
    XSetInputFocus(x(), window, RevertToParent, CurrentTime);
    // The request is asynchronous; a key sent before it takes effect would go to the old window.
    await([&] { return has_focus(x(), window); });
  }

  void set_key(Key key, bool is_down) override {
    XTestFakeKeyEvent(x(), kKernelCodes.at(key) + kKeyCodeOffset, is_down, CurrentTime);
    // Waits until the server has handled the key. False keeps the queued events for
    // typed_locally().
    XSync(x(), False);
  }

  std::vector<Key> typed_locally() override {
    XSync(x(), False);
    for (XEvent event; XCheckTypedEvent(x(), KeyPress, &event);) {
      for (const auto& [key, code] : kKernelCodes) {
        if (code + kKeyCodeOffset == event.xkey.keycode) typed_.push_back(key);
      }
    }
    return typed_;
  }

 private:
  static void await(auto condition) {
    if (!test::wait_until(condition)) throw std::runtime_error("a window did not get the focus");
  }

  Display* x() const { return connection_.get(); }

  Window open_window() {
    const Window window = XCreateSimpleWindow(x(), DefaultRootWindow(x()), 0, 0, 200, 200, 0, 0, 0);
    XSelectInput(x(), window, KeyPressMask);
    XMapWindow(x(), window);
    // X refuses the focus to a window that is not viewable yet, so put_app_in_front() relies on
    // this wait.
    await([&] { return has_focus(x(), window); });
    return window;
  }

  test::VirtualDisplay display_{{.window_manager = true}};
  // The comma operator runs make_default() first, since open() is given no display name.
  os::X11Display connection_ = (display_.make_default(), os::X11Display::open().value());
  Window other_ = open_window();
  Window app_ = open_window();
  std::vector<Key> typed_;
};

}  // namespace

std::unique_ptr<Desk> Desk::create() { return std::make_unique<X11Desk>(); }

}  // namespace velmorak::app
