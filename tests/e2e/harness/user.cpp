/*
 * Plays the user of one X display: mouse events go out through XTest, keys through xdotool, the
 * clipboard through xclip, and the screen is read by turning a picture of it into labels. `read`
 * and `find` both go through `labels`, and `sees` and `locate` repeat them until they succeed or
 * time runs out. `last_read_` and `labels_` belong together: the labels are those of that picture.
 */
#include "e2e/harness/user.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace velmorak::test {
namespace {

// An icon in front of a title is read as a letter or two.
constexpr std::size_t kLongestIcon = 2;

// The size limit keeps out longer texts with the same ending: for "pair", "xpair" passes (5 <= 6)
// and "wantpair" does not (8 > 6).
bool has_title(const Label& label, std::string_view title) {
  return label.text.ends_with(title) && label.text.size() <= title.size() + kLongestIcon;
}

bool same_in(Area area, const RgbImage& first, const RgbImage& second) {
  if (first.width != second.width || first.height != second.height) return false;
  for (int y = area.y; y < std::min(area.y + area.height, first.height); ++y) {
    // Rows follow each other without padding: in a picture 1280 wide, x = 10 and y = 2 start at
    // byte 3 * (2 * 1280 + 10) = 7710.
    const std::size_t start = 3 * (y * first.width + area.x);
    const std::size_t length = 3 * area.width;
    if (first.pixels.compare(start, length, second.pixels, start, length) != 0) return false;
  }
  return true;
}

}  // namespace

User::User(const VirtualDisplay& display)
    : display_(display), connection_(os::X11Display::open(display.name().c_str()).value()) {}

Area User::screen() const {
  XWindowAttributes root{};
  XGetWindowAttributes(connection_.get(), DefaultRootWindow(connection_.get()), &root);
  return {0, 0, root.width, root.height};
}

RgbImage User::look(Area area) const {
  XImage* const image = XGetImage(connection_.get(), DefaultRootWindow(connection_.get()), area.x,
                                  area.y, area.width, area.height, AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("looked beyond the edge of the screen");
  RgbImage seen{area.width, area.height, std::string(3 * area.width * area.height, '\0')};
  const char* bgra = image->data;
  // The fourth byte of a pixel is skipped, so 10 20 30 0 becomes 30 20 10. One pointer runs
  // through the whole image, which relies on 32-bit pixels and unpadded rows.
  for (std::size_t index = 0; index < seen.pixels.size(); index += 3, bgra += 4) {
    std::reverse_copy(bgra, bgra + 3, &seen.pixels[index]);
  }
  XDestroyImage(image);
  return seen;
}

bool User::sees(std::string_view text, std::chrono::milliseconds limit) {
  const std::string wanted = plain_text(text);
  return wait_until([&] { return read().contains(wanted); }, limit);
}

std::string User::read() {
  std::string text;
  for (const Label& label : labels()) text += label.text;
  return text;
}

Point User::locate(std::string_view title) {
  // `find` has to come first in the check below: it refreshes `last_read_`, with which the new
  // look is then compared.
  std::optional<Area> found;
  // Whatever has moved while it was being read is looked for again.
  const auto at_rest = [&] { return (found = find(title)) && same_in(*found, last_read_, look()); };
  if (!wait_until(at_rest)) {
    throw std::runtime_error(fmt::format("found no \"{}\" to click among: {}", title, read()));
  }
  return found->middle();
}

void User::click(Point point, Button button) {
  move_to(point);
  hold(button);
  release(button);
}

void User::move_to(Point point) {
  XTestFakeMotionEvent(connection_.get(), 0, point.x, point.y, CurrentTime);
  connection_.sync().value();
}

void User::hold(Button button) { send_button(std::to_underlying(button), true); }

void User::release(Button button) { send_button(std::to_underlying(button), false); }

void User::turn_wheel(int notches) {
  // X knows a notch as a press and a release of button 4 or 5, so -3 sends three pairs of Button4,
  // and 0 sends nothing.
  for (int left = std::abs(notches); left > 0; --left) {
    for (const bool down : {true, false}) send_button(notches > 0 ? Button5 : Button4, down);
  }
}

void User::copy_to_clipboard(std::string_view text) {
  set_file_contents(folder_ / "copied", text);
  // Under X, the program that owns the selection hands out its contents, so this xclip has to live
  // on in `clipboard_` for as long as somebody may paste.
  clipboard_.emplace(
      display_.command({{"xclip", "-quiet", "-selection", "clipboard", folder_ / "copied"}}));
  const Command paste = display_.command({{"xclip", "-out", "-selection", "clipboard"}});
  // xclip takes the selection some time after it starts. A paste before that could still get the
  // former contents.
  if (!wait_until([&] { return run(paste).output == text; })) {
    throw std::runtime_error("the clipboard did not take the text:\n" + clipboard_->errors());
  }
}

const std::vector<Label>& User::labels() {
  // Letting an animation end is cheaper than reading it.
  RgbImage seen = look();
  // Ends early when the screen is as it was last read or stands still between two looks. After
  // five pauses, 300 ms in all, even a moving screen is read.
  for (int glances = 0; glances < 5 && seen.pixels != last_read_.pixels; ++glances) {
    std::this_thread::sleep_for(std::chrono::milliseconds{60});
    const RgbImage before = std::exchange(seen, look());
    if (before.pixels == seen.pixels) break;
  }
  if (seen.pixels != last_read_.pixels) {
    // The labels are set before the picture: should reading throw, `last_read_` stays old and the
    // next call tries again.
    labels_ = labels_in(seen);
    last_read_ = std::move(seen);
  }
  return labels_;
}

std::optional<Area> User::find(std::string_view title) {
  const std::string wanted = plain_text(title);
  const Label* clearest = nullptr;
  for (const Label& label : labels()) {
    if (!has_title(label, wanted)) continue;
    if (!clearest || label.contrast > clearest->contrast) clearest = &label;
  }
  return clearest ? std::optional(clearest->area) : std::nullopt;
}

void User::send_button(unsigned button, bool down) {
  XTestFakeButtonEvent(connection_.get(), button, down, CurrentTime);
  connection_.sync().value();
}

void User::xdotool(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), "xdotool");
  output_of(display_.command({std::move(arguments)}));
}

}  // namespace velmorak::test
