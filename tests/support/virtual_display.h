#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/child_process.h"

namespace velmorak::test {

struct DisplayOptions {
  int width = 1280;
  int height = 800;
  // Focus, full screen and closing a window need one.
  bool window_manager = false;
};

// An X server of the test's own, ready for clients once constructed. Linux only.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(DisplayOptions options = {});
  ~VirtualDisplay();

  // The value for DISPLAY, such as ":3".
  const std::string& name() const { return name_; }

  // The command, changed to run on this display.
  Command command(Command command) const;

  // Makes this the display that the test's own process opens.
  void make_default() const;

  // Changes the resolution. The server has no memory for more than it started with.
  void shrink_to(int width, int height) const;

  void save_screenshot(const std::filesystem::path& png) const;

 private:
  ChildProcess server_;
  std::string name_;
  std::optional<ChildProcess> window_manager_;
};

}  // namespace velmorak::test
