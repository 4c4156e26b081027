/*
 * Records keyboard and mouse input through an invisible window that covers the screen. A thread
 * reads the window's events and turns them into lines and typed text, which callers copy or clear
 * under a mutex. Questions about the present state go over a second connection, so they neither
 * wait for nor disturb the reading thread. Setup is synchronised with the X server before the
 * constructor returns, so input sent afterwards finds the window in place.
 */
#include "support/input_recorder.h"

#include <fmt/format.h>
#include <poll.h>

#include <array>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/text.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace velmorak::test {
namespace {

using Connection = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

Connection connect(const VirtualDisplay& display) {
  XInitThreads();
  Connection connection(XOpenDisplay(display.name().c_str()), XCloseDisplay);
  if (!connection) throw std::runtime_error("cannot open the display " + display.name());
  return connection;
}

void cover_screen(Display* display) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  // Keeps a window manager from intercepting the mapping. The window is thus viewable when the
  // focus request below arrives, which X demands of a window that takes the focus.
  attributes.override_redirect = True;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, DisplayWidth(display, screen),
                    DisplayHeight(display, screen), 0, 0, InputOnly, nullptr,
                    CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(display, window);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  // A held key otherwise repeats as pairs of release and press. This way it gives repeated presses
  // and a single release at the end.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  // The first look-up is what makes Xlib follow changes of the layout.
  XKeysymToKeycode(display, XK_a);
  // Waits until the server has handled the requests above.
  XSync(display, False);
}

void append_character(std::string& text, KeySym keysym) {
  if (keysym == XK_Return) text += '\n';
  if (keysym == XK_Tab) text += '\t';
  // Keysyms up to 0xFF equal their Latin-1 code points, and those from 0x01000000 carry a Unicode
  // one: 0x010020AC gives U+20AC. Others, such as Shift_L, add nothing.
  if (keysym <= 0xFF || keysym >> 24 == 1) append_utf8(text, keysym & 0xFFFFFF);
}

}  // namespace

class InputRecorder::Client {
 public:
  struct Pointer {
    Point at;
    unsigned buttons;
  };

  explicit Client(const VirtualDisplay& display)
      : queries(connect(display)), window_(connect(display)) {
    // Must precede the thread, which from then on is the sole user of this connection.
    cover_screen(window_.get());
    reader_ = std::jthread([this](std::stop_token stop) { read_events(stop); });
  }

  Pointer pointer() const {
    Pointer pointer{};
    Window window = 0;
    int unused = 0;
    XQueryPointer(queries.get(), DefaultRootWindow(queries.get()), &window, &window, &pointer.at.x,
                  &pointer.at.y, &unused, &unused, &pointer.buttons);
    // Drops the modifier keys and wheel buttons that share this mask.
    pointer.buttons &= Button1Mask | Button2Mask | Button3Mask;
    return pointer;
  }

  const Connection queries;
  // Guards `events` and `text`, which the reading thread fills.
  std::mutex mutex;
  std::vector<std::string> events;
  std::string text;

 private:
  void read_events(const std::stop_token& stop) {
    pollfd socket{ConnectionNumber(window_.get()), POLLIN};
    while (!stop.stop_requested()) {
      // Asks Xlib's queue before the socket: events that were already read in would not wake the
      // poll. The 10 ms limit lets the loop notice a request to stop.
      if (XPending(window_.get()) == 0) {
        poll(&socket, 1, 10);
        continue;
      }
      XEvent event;
      XNextEvent(window_.get(), &event);
      const std::scoped_lock lock(mutex);
      if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
      if (event.type == KeyPress || event.type == KeyRelease) note_key(event.xkey);
      if (event.type == ButtonPress || event.type == ButtonRelease) note_button(event.xbutton);
    }
  }

  void note_key(XKeyEvent& key) {
    KeySym typed = NoSymbol;
    std::array<char, 8> unused;
    // Applies the modifiers, unlike the look-up of index 0 below. Shift with the A key types "A"
    // but is noted as "key down a".
    XLookupString(&key, unused.data(), unused.size(), &typed, nullptr);
    if (typed == NoSymbol) return;
    const bool down = key.type == KeyPress;
    if (down) append_character(text, typed);

    // Xlib would allocate the name of a Unicode keysym, and never free it.
    const KeySym plain = XLookupKeysym(&key, 0);
    const std::string name =
        plain >> 24 == 1 ? fmt::format("U{:04X}", plain & 0xFFFFFF) : XKeysymToString(plain);
    events.push_back(fmt::format("key {} {}", down ? "down" : "up", name));
  }

  void note_button(const XButtonEvent& button) {
    constexpr std::array kWheelDirections = {"up", "down", "left", "right"};
    const bool down = button.type == ButtonPress;
    // X reports a wheel step as a press and release of button 4 to 7. Only the press counts, so
    // one step gives one line: button 5 has index 1, "down".
    if (button.button < Button4) {
      events.push_back(fmt::format("button {} {} at {},{}", down ? "down" : "up", button.button,
                                   button.x_root, button.y_root));
    } else if (down) {
      events.push_back(fmt::format("wheel {}", kWheelDirections.at(button.button - Button4)));
    }
  }

  const Connection window_;
  // Declared last, so it is destroyed first: the thread is stopped and joined while the window's
  // connection and the lists still exist.
  std::jthread reader_;
};

InputRecorder::InputRecorder(const VirtualDisplay& display)
    : client_(std::make_unique<Client>(display)) {}

// Defined here because `Client` is incomplete in the header.
InputRecorder::~InputRecorder() = default;

std::vector<std::string> InputRecorder::events() const {
  const std::scoped_lock lock(client_->mutex);
  return client_->events;
}

std::string InputRecorder::text() const {
  const std::scoped_lock lock(client_->mutex);
  return client_->text;
}

void InputRecorder::clear() {
  const std::scoped_lock lock(client_->mutex);
  client_->events.clear();
  client_->text.clear();
}

InputRecorder::Point InputRecorder::pointer() const { return client_->pointer().at; }

bool InputRecorder::anything_held() const {
  // One bit for each of the 256 possible keycodes, set while that key is down.
  std::array<char, 32> keys{};
  XQueryKeymap(client_->queries.get(), keys.data());
  return keys != decltype(keys){} || client_->pointer().buttons != 0;
}

}  // namespace velmorak::test
