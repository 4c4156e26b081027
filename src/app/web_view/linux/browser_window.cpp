/*
 * Finds the X11 window that belongs to the browser's process and steers it from outside. State is
 * read from window properties, while focus and fullscreen are requested by messages to the root
 * window, so they change when the window manager acts on them. Each change ends with a flush,
 * because Xlib would otherwise keep the request in its buffer.
 */
#include "app/web_view/linux/browser_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace velmorak::app {
namespace {

// Marks a request as the user's own, which a window manager does not take for stealing the focus.
constexpr long kOnBehalfOfUser = 2;

bool is_shown_by(Display* display, Window window, pid_t process) {
  const auto owner = number_property(display, window, "_NET_WM_PID");
  XWindowAttributes attributes;
  // The property must hold exactly one number, the process's id. A window without it does not
  // match.
  if (owner != std::vector{static_cast<X11Id>(process)}) return false;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  // One that a window manager has taken on counts also when it is minimised or on another desktop.
  return attributes.map_state == IsViewable ||
         !number_property(display, window, "WM_STATE").empty();
}

}  // namespace

std::optional<BrowserWindow> BrowserWindow::find(Display* display, pid_t process) {
  const Window root = DefaultRootWindow(display);
  auto windows = number_property(display, root, "_NET_CLIENT_LIST");
  // Without a window manager that keeps the list, the root's own children are searched instead.
  if (windows.empty()) windows = children_of(display, root);
  for (const Window window : windows) {
    if (is_shown_by(display, window, process)) return BrowserWindow(display, window);
  }
  return std::nullopt;
}

void BrowserWindow::set_minimum_size(WindowSize size) {
  XSizeHints hints{};
  long supplied = 0;
  // Setting the hints replaces the whole property, so the browser's own are read first and kept.
  XGetWMNormalHints(display_, id_, &hints, &supplied);
  hints.flags |= PMinSize;
  hints.min_width = size.width;
  hints.min_height = size.height;
  XSetWMNormalHints(display_, id_, &hints);
  XFlush(display_);
}

void BrowserWindow::bring_to_front() {
  ask_window_manager("_NET_ACTIVE_WINDOW", {kOnBehalfOfUser, CurrentTime});
}

// Asks the server anew each time, so it also notices a change that the user made. Just after
// `set_fullscreen` it may still give the old state.
bool BrowserWindow::is_fullscreen() const {
  const auto states = number_property(display_, id_, "_NET_WM_STATE");
  return std::ranges::count(states, atom(display_, "_NET_WM_STATE_FULLSCREEN")) > 0;
}

void BrowserWindow::set_fullscreen(bool on) {
  const auto state = static_cast<long>(atom(display_, "_NET_WM_STATE_FULLSCREEN"));
  ask_window_manager("_NET_WM_STATE", {on ? 1 : 0, state, 0, kOnBehalfOfUser});
}

void BrowserWindow::ask_window_manager(const char* request, std::initializer_list<long> arguments) {
  XEvent event{};
  event.xclient = {
      .type = ClientMessage, .window = id_, .message_type = atom(display_, request), .format = 32};
  // The message has room for five numbers, so `arguments` must not be longer.
  std::ranges::copy(arguments, event.xclient.data.l);
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
}

}  // namespace velmorak::app
