/*
 * Asks the X server about windows, one round trip per question. Both property readers share one
 * template, and the child list and the focus check share one tree query. What Xlib allocates is
 * copied into containers and freed before returning, and a query that fails yields an empty result
 * rather than an error.
 */
#include "app/platform/linux/x11_window.h"

#include <X11/Xlib.h>

namespace velmorak::app {
namespace {

template <class Items>
Items read_property(Display* display, Window window, const char* name, int wanted_format) {
  // Xlib counts this length in 32-bit units, so at most 1 MiB is read.
  constexpr long kMostWords = 1 << 18;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long unread = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, atom(display, name), 0, kMostWords, False, AnyPropertyType,
                     &type, &format, &count, &unread, &data);
  if (data == nullptr) return {};
  // Xlib delivers 32-bit items as longs, eight bytes each on 64-bit Linux, which is why the
  // element type is X11Id and not a 32-bit integer.
  const auto* first = reinterpret_cast<const typename Items::value_type*>(data);
  // A property of another format reads as empty, since its items would have the wrong size.
  Items items(first, first + (format == wanted_format ? count : 0));
  XFree(data);
  return items;
}

struct Relatives {
  Window parent = None;
  std::vector<Window> children;
};

Relatives relatives_of(Display* display, Window window) {
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  // An empty answer has None as its parent, which also ends the climb in has_focus.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return {};
  Relatives relatives{parent, {children, children + count}};
  XFree(children);
  return relatives;
}

}  // namespace

X11Id atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

std::vector<X11Id> children_of(Display* display, X11Id window) {
  return relatives_of(display, window).children;
}

bool has_focus(Display* display, X11Id window) {
  Window focus = None;
  int revert_to = 0;
  XGetInputFocus(display, &focus, &revert_to);
  if (focus == PointerRoot) {
    // Without a window manager, the keys go to the window under the pointer.
    Window root = None;
    // One variable takes all four coordinates, as none of them is used.
    int position = 0;
    unsigned buttons = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &focus, &position, &position,
                  &position, &position, &buttons);
  }
  while (focus != None && focus != window) focus = relatives_of(display, focus).parent;
  // The climb stopped either at the window or, above the root, at None.
  return focus == window;
}

std::vector<X11Id> number_property(Display* display, X11Id window, const char* name) {
  return read_property<std::vector<X11Id>>(display, window, name, 32);
}

std::string text_property(Display* display, X11Id window, const char* name) {
  return read_property<std::string>(display, window, name, 8);
}

}  // namespace velmorak::app
