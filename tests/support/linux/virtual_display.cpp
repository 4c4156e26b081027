#include "support/virtual_display.h"

#include <signal.h>

#include <cstdlib>
#include <stdexcept>

namespace velmorak::test {
namespace {

Command server_command(const DisplayOptions& options) {
  const auto screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  return {{"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-noreset", "-nolisten", "tcp"}};
}

}  // namespace

VirtualDisplay::VirtualDisplay(DisplayOptions options) : server_(server_command(options)) {
  if (!wait_until([&] { return server_.output().contains('\n'); })) {
    throw std::runtime_error("Xvfb did not start:\n" + server_.errors());
  }
  name_ = ":" + std::to_string(std::stoi(server_.output()));

  // The server's keyboard takes the key map of the device that typed last. The first key that a
  // test types through XTest would change it, and the window manager, which then grabs its bindings
  // again, lets the key after it through to the window: the F4 of an alt+F4. Typed before any
  // client starts, that change is over.
  output_of(command({{"xdotool", "key", "shift"}}));

  if (options.window_manager) {
    window_manager_.emplace(command({{"openbox", "--sm-disable", "--startup", "echo managing"}}));
    if (!window_manager_->wait_for_text("managing")) {
      throw std::runtime_error("openbox did not start:\n" + window_manager_->errors());
    }
  }
}

VirtualDisplay::~VirtualDisplay() {
  // Asked politely, the server removes its socket.
  server_.send_signal(SIGTERM);
  server_.wait(std::chrono::seconds{2});
}

Command VirtualDisplay::command(Command command) const {
  command.environment["DISPLAY"] = name_;
  return command;
}

void VirtualDisplay::make_default() const { setenv("DISPLAY", name_.c_str(), 1); }

void VirtualDisplay::shrink_to(int width, int height) const {
  const auto w = std::to_string(width), h = std::to_string(height), mode = w + "x" + h;
  output_of(command({{"xrandr", "--newmode", mode, "0", w, "0", "0", "0", h, "0", "0", "0"}}));
  output_of(command({{"xrandr", "--addmode", "screen", mode}}));
  output_of(command({{"xrandr", "--output", "screen", "--mode", mode}}));
}

void VirtualDisplay::save_screenshot(const std::filesystem::path& png) const {
  output_of(command({{"import", "-silent", "-window", "root", png}}));
}

}  // namespace velmorak::test
