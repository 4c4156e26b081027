#pragma once

#include <memory>
#include <string>
#include <vector>

#include "os/linux/x11_display.h"

// Questions about a window of any client. One that is gone has no relatives and no properties.

namespace velmorak::app {

// Xlib's Window and Atom, whose header stays out of this one.
using X11Id = unsigned long;

[[nodiscard]] X11Id atom(Display* display, const char* name);

[[nodiscard]] std::vector<X11Id> children_of(Display* display, X11Id window);

// Whether the keyboard's input goes to the window or to one inside it.
[[nodiscard]] bool has_focus(Display* display, X11Id window);

// A property of 32-bit items, such as atoms or a process id.
[[nodiscard]] std::vector<X11Id> number_property(Display* display, X11Id window, const char* name);

// A property of bytes.
[[nodiscard]] std::string text_property(Display* display, X11Id window, const char* name);

}  // namespace velmorak::app
