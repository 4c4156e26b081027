#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorak::host {

struct Size {
  int width = 0;
  int height = 0;

  bool operator==(const Size&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }

  bool operator==(const Rect&) const = default;
};

// Turns the 96-dpi units of a layout into the pixels of a window.
struct Scale {
  int dpi = 96;

  int operator()(int units) const { return units * dpi / 96; }
  Size operator()(Size units) const { return {(*this)(units.width), (*this)(units.height)}; }
  Rect operator()(Rect units) const {
    return {(*this)(units.left), (*this)(units.top), (*this)(units.right), (*this)(units.bottom)};
  }
};

struct Colour {
  // 0xRRGGBB.
  constexpr explicit Colour(std::uint32_t rgb)
      : red(static_cast<std::uint8_t>(rgb >> 16)),
        green(static_cast<std::uint8_t>(rgb >> 8)),
        blue(static_cast<std::uint8_t>(rgb)) {}

  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;

  bool operator==(const Colour&) const = default;
};

enum class Font { Body, Heading, Strong, Title, Subtitle, ListItem, Code, Label, QuietLabel };

// How a font differs from the one that the desktop uses for messages.
struct FontStyle {
  int percent = 100;
  std::optional<int> weight;
  bool monospace = false;
};

// In the order of `Font`.
inline constexpr std::array<FontStyle, 9> kFontStyles = {{
    {100},
    {125, 600},
    {100, 600},
    {230, 700},
    {125},
    {125, 600},
    {150, 700, true},
    {115, 600},
    {115},
}};

enum class Align { Centre, Left };

enum class Flow {
  // In the vertical middle, ending in an ellipsis when it is too long.
  OneLine,
  // From the top, broken between words.
  Wrapped,
};

struct TextStyle {
  Font font;
  Colour colour;
  Align align = Align::Centre;
  Flow flow = Flow::OneLine;
};

// Shapes stacked inside each other, with smooth corners.
struct Pill {
  struct Layer {
    int inset;
    Colour colour;
  };

  // What shows beside the corners.
  Colour background;
  std::vector<Layer> layers;
  // Of the outermost corners; without one, the ends are fully round.
  std::optional<int> radius;
};

// The little that the pairing window asks of GDI and of Cairo. Everything is in pixels, and nothing
// is drawn outside the rectangle given.
class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void fill(Rect area, Colour colour) = 0;
  virtual void draw_pill(Rect area, const Pill& pill) = 0;
  virtual void draw_text(std::string_view text, Rect area, const TextStyle& style) = 0;
  virtual void draw_program_icon(Rect area) = 0;

  // On one line, or wrapped. A word that is longer than `wrap_width` makes the result wider.
  [[nodiscard]] virtual Size measure_text(std::string_view text, Font font,
                                          std::optional<int> wrap_width) = 0;
};

}  // namespace velmorak::host
