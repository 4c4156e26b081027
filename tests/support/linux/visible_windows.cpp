#include "support/visible_windows.h"

#include <algorithm>

#include "os/linux/x11_display.h"

// Last, because of its macros.
#include <X11/Xutil.h>

namespace velmorak::test {
namespace {

std::vector<Window> children_of(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &list, &count)) return {};
  std::vector<Window> children(list, list + count);
  XFree(list);
  return children;
}

bool holds_focus(Display* display, Window window) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus == window || std::ranges::count(children_of(display, window), focus) > 0;
}

void add_if_visible(Display* display, Window window, std::vector<VisibleWindow>& windows) {
  XWindowAttributes facts{};
  if (!XGetWindowAttributes(display, window, &facts) || facts.map_state != IsViewable) return;

  VisibleWindow found{.id = window,
                      .is_popup = facts.override_redirect != 0,
                      .has_focus = holds_focus(display, window),
                      .width = facts.width,
                      .height = facts.height};
  Window child = 0;
  XTranslateCoordinates(display, window, facts.root, 0, 0, &found.x, &found.y, &child);
  if (XTextProperty title{}; XGetWMName(display, window, &title)) {
    found.title.assign(reinterpret_cast<const char*>(title.value), title.nitems);
    XFree(title.value);
  }
  windows.push_back(found);
}

}  // namespace

std::vector<VisibleWindow> visible_windows(const VirtualDisplay& display) {
  const auto connection = os::X11Display::open(display.name().c_str()).value();
  Display* server = connection.get();
  std::vector<VisibleWindow> windows;
  for (const Window top : children_of(server, DefaultRootWindow(server))) {
    add_if_visible(server, top, windows);
    for (const Window inner : children_of(server, top)) add_if_visible(server, inner, windows);
  }
  return windows;
}

}  // namespace velmorak::test
