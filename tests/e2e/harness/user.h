#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness/labels.h"
#include "os/linux/x11_display.h"
#include "support/temp_folder.h"
#include "support/virtual_display.h"

namespace velmorak::test {

// A person in front of a screen, with eyes, a mouse and a keyboard, and no other way into the
// programs on it. For one thread at a time.
class User {
 public:
  enum class Button { Left = 1, Middle, Right };

  explicit User(const VirtualDisplay& display);

  Area screen() const;
  RgbImage look(Area area) const;
  RgbImage look() const { return look(screen()); }

  // Waits for a text, which may run over several lines. Case and punctuation do not count.
  [[nodiscard]] bool sees(std::string_view text, std::chrono::milliseconds limit = kPatience);
  // Everything that the screen says now, in the form that `plain_text` gives.
  std::string read();

  // Waits for a button or a link with this title, and throws when none comes.
  Point locate(std::string_view title);
  void click(std::string_view title) { click(locate(title)); }
  void click(Point point, Button button = Button::Left);
  void move_to(Point point);
  void hold(Button button);
  void release(Button button);
  // Positive notches scroll down.
  void turn_wheel(int notches);

  // Keys go by their X names: "a", "Return", "Shift_L", and for `press` also "alt+Tab".
  void press(const std::string& keys) { xdotool({"key", keys}); }
  void hold(const std::string& key) { xdotool({"keydown", key}); }
  void release(const std::string& key) { xdotool({"keyup", key}); }
  void type(const std::string& text) { xdotool({"type", "--", text}); }

  void copy_to_clipboard(std::string_view text);

 private:
  const std::vector<Label>& labels();
  std::optional<Area> find(std::string_view title);
  void send_button(unsigned button, bool down);
  void xdotool(std::vector<std::string> arguments) const;

  const VirtualDisplay& display_;
  os::X11Display connection_;
  // Reading is slow, so it is done only when the screen has changed.
  RgbImage last_read_;
  std::vector<Label> labels_;
  TempFolder folder_;
  std::optional<ChildProcess> clipboard_;
};

}  // namespace velmorak::test
