#pragma once

#include <string>
#include <vector>

#include "support/virtual_display.h"

namespace velmorak::test {

// A window on the screen: its client area, in the screen's pixels.
struct VisibleWindow {
  unsigned long id = 0;
  std::string title;
  // A menu or a balloon, which the window manager leaves alone.
  bool is_popup = false;
  bool has_focus = false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const VisibleWindow&) const = default;
};

// The top-level windows and what their frames hold, from the bottom up. Linux only.
std::vector<VisibleWindow> visible_windows(const VirtualDisplay& display);

}  // namespace velmorak::test
