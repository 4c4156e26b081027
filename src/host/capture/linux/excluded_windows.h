#pragma once

#include <set>
#include <vector>

#include "host/capture/linux/shared_image.h"

namespace velmorak::host {

// The windows that ask to be kept out of the stream (capture_exclusion.h). Belongs to the
// connection's thread.
class ExcludedWindows {
 public:
  using WindowId = unsigned long;

  explicit ExcludedWindows(Display* display);

  // Looks at a window and the ones inside it: at first the root, later whatever is mapped.
  void search(WindowId window);

  // Adds where they are showing now.
  void add_areas(std::vector<Rectangle>& areas);

 private:
  void search(WindowId window, int levels_left);

  Display* display_;
  unsigned long property_;
  std::set<WindowId> windows_;
};

}  // namespace velmorak::host
