#include "app/keys/keyboard_hook.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <array>
#include <bitset>

#include "app/platform/linux/x11_window.h"
#include "common/linux/key_codes.h"
#include "os/linux/file_descriptor.h"
#include "os/linux/system_error.h"

// Last, for their macros.
#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>

namespace velmorak::app {
namespace {

constexpr unsigned kKeyCodes = 256;

// By X key code; a usage of 0 where the key has none.
std::array<KeyEvent, kKeyCodes> key_table() {
  std::array<KeyEvent, kKeyCodes> keys;
  for (const bool extended : {false, true}) {
    for (unsigned scan = 0; scan <= 0xFF; ++scan) {
      const auto code = common::x11_key_code({static_cast<std::uint8_t>(scan), extended});
      const auto usage = viewer::vk_to_hid_usage(scan, extended, 0);
      if (code && usage) keys[*code] = {.usage = *usage, .scan_code = scan, .extended = extended};
    }
  }
  // The one key without a scan code of its own.
  constexpr std::uint16_t kPause = 72;
  keys[common::kUnassignedKeyCode + KEY_PAUSE].usage = kPause;
  return keys;
}

// A passive grab of every key on the app's window. A press that is the host's takes the keyboard
// until all such keys are up again, so the Tab of an Alt+Tab never reaches the window manager. The
// server holds each event back until we have kept it or had it replayed.
//
// Between presses the keyboard is free, as a screen lock and the dragging of a window need it to
// be. The price is that a window manager's shortcut of one key alone stays the window manager's.
// Whatever happens to this process, the grab ends with the connection.
class KeyGrab final : public KeyboardHook {
 public:
  KeyGrab(os::X11Display display, Window window, KeyRouter& router)
      : display_(std::move(display)), window_(window), router_(router) {}

  Result<> install() {
    if (!*stop_) return os::last_failure();
    Display* display = display_.get();
    // From this version on, raw events also come while somebody has the keyboard.
    int major = 2;
    int minor = 1;
    if (XIQueryVersion(display, &major, &minor) != Success) return fail("no XInput 2");
    unsigned char bits[XIMaskLen(XI_RawKeyRelease)] = {};
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask releases{.deviceid = XIAllMasterDevices, .mask_len = sizeof bits, .mask = bits};
    XISelectEvents(display, DefaultRootWindow(display), &releases, 1);
    XkbSetDetectableAutoRepeat(display, True, nullptr);

    router_.start([this] { return pressed_keys(); });
    XGrabKey(display, AnyKey, AnyModifier, window_, False, GrabModeAsync, GrabModeSync);
    return display_.sync();
  }

  Stopper stopper() const override {
    return [stop = stop_]() -> Result<> {
      if (eventfd_write(stop->get(), 1) != 0) return os::last_failure();
      return {};
    };
  }

  void run() override {
    Instant next_tick = Clock::now() + kKeysTimerInterval;
    while (wait_until(next_tick)) {
      handle_events(XPending(display_.get()));
      if (Clock::now() >= next_tick) {
        on_timer();
        next_tick = Clock::now() + kKeysTimerInterval;
      }
      router_.drain_key_events();
    }
  }

 private:
  // False when it is time to stop.
  bool wait_until(Instant deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const bool may_sleep = XPending(display_.get()) == 0 && left > 0ms;
    std::array<pollfd, 2> sources{{{.fd = stop_->get(), .events = POLLIN},
                                   {.fd = ConnectionNumber(display_.get()), .events = POLLIN}}};
    poll(sources.data(), sources.size(), may_sleep ? static_cast<int>(left.count()) : 0);
    return sources[0].revents == 0 && !display_.is_lost();
  }

  void handle_events(int count) {
    Display* display = display_.get();
    for (XEvent event; count > 0 && !display_.is_lost(); --count) {
      XNextEvent(display, &event);
      if (event.type == KeyPress) {
        on_press(event.xkey.keycode);
      } else if (event.type == KeyRelease) {
        go_on();
      } else if (XGetEventData(display, &event.xcookie)) {
        on_raw_release(
            static_cast<std::uint8_t>(static_cast<XIRawEvent*>(event.xcookie.data)->detail));
        XFreeEventData(display, &event.xcookie);
      }
    }
  }

  void on_press(unsigned code) {
    if (!on_key(code, true)) {
      // This also ends the grab.
      XAllowEvents(display_.get(), ReplayKeyboard, CurrentTime);
      return;
    }
    // Left as it is, the grab would end with the first key's release, whatever else is down.
    XGrabKeyboard(display_.get(), window_, False, GrabModeAsync, GrabModeSync, CurrentTime);
    swallowed_.set(code);
    go_on();
  }

  // Comes for every key, with or without a grab, and just ahead of a grab's own release event.
  void on_raw_release(unsigned code) {
    swallowed_.reset(code);
    on_key(code, false);
  }

  void go_on() {
    if (swallowed_.any()) {
      XAllowEvents(display_.get(), SyncKeyboard, CurrentTime);
    } else {
      XUngrabKeyboard(display_.get(), CurrentTime);
    }
  }

  bool on_key(unsigned code, bool is_down) {
    if (keys_[code].usage == 0) return false;
    KeyEvent event = keys_[code];
    event.is_down = is_down;
    return router_.on_key(event, has_focus(display_.get(), window_));
  }

  void on_timer() {
    const auto pressed = pressed_keys();
    // A key whose press is still waiting for us must not be taken for one that went down unseen.
    handle_events(XEventsQueued(display_.get(), QueuedAlready));
    const bool in_front = has_focus(display_.get(), window_);
    router_.on_timer(in_front, [&] { return pressed; });
    if (!in_front) XUngrabKeyboard(display_.get(), CurrentTime);
  }

  std::vector<std::uint16_t> pressed_keys() const {
    std::array<char, kKeyCodes / 8> down{};
    XQueryKeymap(display_.get(), down.data());
    std::vector<std::uint16_t> usages;
    for (unsigned code = 0; code < kKeyCodes; ++code) {
      if ((down[code / 8] >> (code % 8) & 1) && keys_[code].usage != 0) {
        usages.push_back(keys_[code].usage);
      }
    }
    return usages;
  }

  os::X11Display display_;
  const Window window_;
  KeyRouter& router_;
  const std::array<KeyEvent, kKeyCodes> keys_ = key_table();
  std::bitset<kKeyCodes> swallowed_;
  const std::shared_ptr<os::FileDescriptor> stop_ =
      std::make_shared<os::FileDescriptor>(eventfd(0, EFD_CLOEXEC));
};

}  // namespace

Result<std::unique_ptr<KeyboardHook>> hook_keyboard(NativeWindow window, KeyRouter& router) {
  ASSIGN_OR_RETURN(auto display, os::X11Display::open());
  auto grab = std::make_unique<KeyGrab>(std::move(display), std::to_underlying(window), router);
  RETURN_IF_ERROR(grab->install());
  return grab;
}

}  // namespace velmorak::app
