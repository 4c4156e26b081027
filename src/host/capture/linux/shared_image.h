#pragma once

#include <memory>

#include "host/capture/linux/colour_converter.h"
#include "os/linux/x11_display.h"

namespace velmorak::host {

// A part of the screen, which may reach beyond its edges.
struct Rectangle {
  int x, y, width, height;
};

// A copy of the root window, in memory that the X server writes directly. It must not outlive the
// connection, and belongs to the connection's thread.
class SharedImage {
 public:
  static Result<SharedImage> create(os::X11Display& connection, Size size);

  SharedImage(SharedImage&&) noexcept;
  ~SharedImage();

  // Fails, and keeps the image that it had, when the screen has become smaller.
  [[nodiscard]] bool grab();
  void blank(Rectangle area);

  [[nodiscard]] BgraView view() const;

 private:
  struct State;

  explicit SharedImage(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace velmorak::host
