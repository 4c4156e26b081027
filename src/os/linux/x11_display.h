#pragma once

#include <memory>

#include "base/result.h"

// Xlib's headers define macros such as None, Status and Success, so they stay out of this one.
using Display = struct _XDisplay;

namespace velmorak::os {

// A connection to the X server, for one thread at a time. Left to itself Xlib ends the process when
// a request is refused or the server goes away; on this connection both are failures to ask about.
class X11Display {
 public:
  // Connects to the display of that name, or else to the one that DISPLAY names.
  static Result<X11Display> open(const char* name = nullptr);

  X11Display(X11Display&&) noexcept;
  X11Display& operator=(X11Display&&) noexcept;
  ~X11Display();

  [[nodiscard]] Display* get() const;

  // Waits until the server has handled every request, and returns the first error since last time.
  Result<> sync();

  // Once the server is gone, every call on the connection fails or does nothing.
  [[nodiscard]] bool is_lost() const;

 private:
  struct State;

  explicit X11Display(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace velmorak::os
