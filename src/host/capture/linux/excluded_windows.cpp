#include "host/capture/linux/excluded_windows.h"

#include <algorithm>
#include <span>

#include "host/capture/linux/capture_exclusion.h"

#include <X11/Xlib.h>

namespace velmorak::host {
namespace {

// A window manager wraps a top-level window in a frame or two of its own.
constexpr int kDeepestTopLevel = 3;

bool has_property(Display* display, Window window, Atom property) {
  int count = 0;
  Atom* const properties = XListProperties(display, window, &count);
  const bool found = std::ranges::count(std::span(properties, count), property) != 0;
  XFree(properties);
  return found;
}

std::vector<Window> children_of(Display* display, Window window) {
  Window root, parent;
  Window* list = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &list, &count)) return {};
  std::vector<Window> children(list, list + count);
  XFree(list);
  return children;
}

}  // namespace

ExcludedWindows::ExcludedWindows(Display* display)
    : display_(display), property_(XInternAtom(display, kExcludeFromCaptureProperty, False)) {}

void ExcludedWindows::search(WindowId window) { search(window, kDeepestTopLevel); }

void ExcludedWindows::search(WindowId window, int levels_left) {
  if (has_property(display_, window, property_)) {
    windows_.insert(window);
  } else if (levels_left > 0) {
    for (const Window child : children_of(display_, window)) search(child, levels_left - 1);
  }
}

void ExcludedWindows::add_areas(std::vector<Rectangle>& areas) {
  std::erase_if(windows_, [&](Window window) {
    XWindowAttributes attributes;
    int x, y;
    Window child;
    const bool exists =
        XGetWindowAttributes(display_, window, &attributes) &&
        XTranslateCoordinates(display_, window, attributes.root, 0, 0, &x, &y, &child);
    if (exists && attributes.map_state == IsViewable) {
      areas.push_back({x, y, attributes.width, attributes.height});
    }
    return !exists;
  });
}

}  // namespace velmorak::host
