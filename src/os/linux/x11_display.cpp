#include "os/linux/x11_display.h"

#include <array>
#include <mutex>
#include <optional>

// Last, because it defines min and max as macros.
#include <X11/Xlibint.h>

namespace velmorak::os {
namespace {

// Our key among the data that Xlib keeps with a connection. Extensions count theirs from 1.
constexpr int kErrorSlot = -1;

using FirstError = std::optional<XErrorEvent>;

XExtData** attached_data(Display* display) { return XEHeadOfExtensionList({.display = display}); }

Bool note_error(Display* display, XErrorEvent* event, xError*) {
  const XExtData* slot = XFindOnExtensionList(attached_data(display), kErrorSlot);
  auto& first = *reinterpret_cast<FirstError*>(slot->private_data);
  if (!first) first = *event;
  return False;
}

// Xlib's error handler is one for the whole process, and the toolkit wants it too. The hooks that
// decode errors belong to one connection, and they can keep an error from that handler.
void divert_errors(Display* display, FirstError& first) {
  auto* slot = static_cast<XExtData*>(Xcalloc(1, sizeof(XExtData)));
  slot->number = kErrorSlot;
  slot->private_data = reinterpret_cast<XPointer>(&first);
  slot->free_private = [](XExtData*) { return 0; };
  XAddToExtensionList(attached_data(display), slot);
  for (int code = 1; code <= LastExtensionError; ++code)
    XESetWireToError(display, code, note_error);
}

// Xlib expects this to end the process, so it has let go of a lock that the failed call will
// release once more.
void note_loss(Display* display, void* lost) {
  *static_cast<bool*>(lost) = true;
  LockDisplay(display);
}

}  // namespace

struct X11Display::State {
  ~State() {
    if (display) XCloseDisplay(display);
  }

  Display* display = nullptr;
  FirstError first_error;
  bool lost = false;
};

Result<X11Display> X11Display::open(const char* name) {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    XInitThreads();
    XSetIOErrorHandler([](Display*) { return 0; });
  });

  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(name);
  if (!state->display) {
    const std::string_view tried = XDisplayName(name);
    if (tried.empty()) return fail("no X display: DISPLAY is not set");
    return fail("no X display: cannot open {}", tried);
  }
  divert_errors(state->display, state->first_error);
  XSetIOErrorExitHandler(state->display, note_loss, &state->lost);
  return X11Display(std::move(state));
}

X11Display::X11Display(std::unique_ptr<State> state) : state_(std::move(state)) {}
X11Display::X11Display(X11Display&&) noexcept = default;
X11Display& X11Display::operator=(X11Display&&) noexcept = default;
X11Display::~X11Display() = default;

Display* X11Display::get() const { return state_->display; }

bool X11Display::is_lost() const { return state_->lost; }

Result<> X11Display::sync() {
  if (!is_lost()) XSync(get(), False);
  if (is_lost()) return fail("the X server is gone");

  const FirstError error = std::exchange(state_->first_error, std::nullopt);
  if (!error) return {};
  std::array<char, 128> text{};
  XGetErrorText(get(), error->error_code, text.data(), text.size());
  return fail("X request {}.{}: {}", error->request_code, error->minor_code, text.data());
}

}  // namespace velmorak::os
