#pragma once

#include <sys/types.h>

#include <optional>

#include "app/platform/linux/x11_window.h"
#include "app/web_view/web_view.h"

namespace velmorak::app {

// The browser's window, steered through the window manager. It refers to the connection.
class BrowserWindow {
 public:
  // Nothing until the process has shown a window.
  static std::optional<BrowserWindow> find(Display* display, pid_t process);

  [[nodiscard]] X11Id id() const { return id_; }

  void set_minimum_size(WindowSize size);

  [[nodiscard]] bool is_in_front() const { return has_focus(display_, id_); }
  void bring_to_front();

  [[nodiscard]] bool is_fullscreen() const;
  void set_fullscreen(bool on);

 private:
  BrowserWindow(Display* display, X11Id id) : display_(display), id_(id) {}

  void ask_window_manager(const char* request, std::initializer_list<long> arguments);

  Display* display_;
  X11Id id_;
};

}  // namespace velmorak::app
