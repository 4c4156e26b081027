/*
 * Runs the viewer program on a virtual display of its own, inside a given network, and works it
 * through `user_`. `command` builds the one environment that both `start` and `open_link` use, and
 * `window` is the shared way to wait for the viewer's window. `start` has to come first, since
 * `process` and `log` throw without a viewer.
 */
#include "e2e/harness/viewer_pc.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace velmorak::test {

// `display_` reads the size from `options_`, which is declared before it and so already filled;
// `options` itself has been moved from.
ViewerPc::ViewerPc(const NetworkNamespace& network, ViewerPcOptions options)
    : network_(network),
      options_(std::move(options)),
      display_({.width = options_.width, .height = options_.height, .window_manager = true}) {}

ViewerPc::~ViewerPc() {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  // An exception on its way out of the test may not count as a failure yet, so it is asked for
  // separately. Without a viewer, `log` would throw in here.
  if (!viewer_ || !test || !(testing::Test::HasFailure() || std::uncaught_exceptions())) return;
  const auto picture =
      std::filesystem::absolute(fmt::format("{}.{}.png", test->name(), options_.name));
  run(display_.command({{"import", "-silent", "-window", "root", picture}}));
  std::cerr << fmt::format("The screen of {} is in {}. Its log:\n{}", options_.name,
                           picture.native(), log());
}

Command ViewerPc::command(const std::vector<std::string>& arguments) const {
  // The folders stay the same for the life of this object, so a viewer that is started again finds
  // what the former one stored.
  Command command{{options_.program},
                  {{"XDG_CONFIG_HOME", home_ / "config"},
                   {"XDG_DATA_HOME", home_ / "data"},
                   {"XDG_STATE_HOME", home_ / "state"},
                   {"XDG_RUNTIME_DIR", home_ / "run"},
                   {"COMPUTERNAME", options_.name},
                   {"LANGUAGE", std::nullopt},
                   {"VELMORAK_NO_HOST", options_.own_host ? "0" : "1"}}};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return display_.command(network_.command(command));
}

void ViewerPc::start(const std::vector<std::string>& arguments) {
  viewer_.emplace(command(arguments));
  window();
}

std::optional<int> ViewerPc::quit() {
  // Alt+F4 would go to the other computer during a session.
  constexpr int kMiddleOfCloseBox = 10;
  const VisibleWindow shown = window();
  // The box is in the title bar, above the window's own area: a window 800 wide at (100, 50) is
  // clicked at (890, 40).
  user_.click(Point{shown.x + shown.width - kMiddleOfCloseBox, shown.y - kMiddleOfCloseBox});
  return process().wait();
}

VisibleWindow ViewerPc::window() const {
  VisibleWindow window;
  const bool shown = wait_until([&] {
    const auto windows = visible_windows(display_);
    const auto found = std::ranges::find(windows, "Fenwiq", &VisibleWindow::title);
    if (found != windows.end()) window = *found;
    return found != windows.end();
  });
  if (!shown) throw std::runtime_error("the viewer shows no window:\n" + log());
  return window;
}

void ViewerPc::paste_link(std::string_view link) {
  user_.copy_to_clipboard(link);
  user_.click("Paste Link");
  // Both buttons have the same title. Without this wait, the second click could hit the first
  // button again.
  if (!user_.sees("Pairing Link")) throw std::runtime_error("the Add Computer sheet did not open");
  user_.click("Paste Link");
  if (!user_.sees("Pair only if it matches")) throw std::runtime_error("the link was not taken");
}

void ViewerPc::enter_full_screen() {
  for (const char* keys : {"ctrl+alt+Home", "F11"}) user_.press(keys);
  if (!wait_until([&] { return window().width == options_.width; })) {
    throw std::runtime_error("the viewer did not fill the screen");
  }
  user_.press("ctrl+alt+Home");
}

}  // namespace velmorak::test
