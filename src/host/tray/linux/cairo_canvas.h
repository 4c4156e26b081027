/*
 * Implements `Canvas` for Linux: `UiFonts` holds the fonts fitted to one window, and `CairoCanvas`
 * borrows them to measure and draw.
 */
#pragma once

#include <array>
#include <memory>

#include "host/tray/canvas.h"
#include "host/tray/linux/glib_handles.h"

namespace velmorak::host {

// The desktop's font in each of our styles, for one DPI.
class UiFonts {
 public:
  // `window` is used only here, for its Pango context; another DPI needs a new object.
  UiFonts(GtkWidget* window, Scale px);

  [[nodiscard]] GObjectPtr<PangoLayout> lay_out(std::string_view text, Font font) const;

 private:
  struct Free {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
  };

  GObjectPtr<PangoContext> context_;
  std::array<std::unique_ptr<PangoFontDescription, Free>, kFontStyles.size()> fonts_;
};

class CairoCanvas final : public Canvas {
 public:
  CairoCanvas(cairo_t* cairo, const UiFonts& fonts) : cairo_(cairo), fonts_(fonts) {}

  void fill(Rect area, Colour colour) override;
  void draw_pill(Rect area, const Pill& pill) override;
  void draw_text(std::string_view text, Rect area, const TextStyle& style) override;
  void draw_program_icon(Rect area) override;
  Size measure_text(std::string_view text, Font font, std::optional<int> wrap_width) override;

 private:
  void use(Colour colour);

  // Neither member is owned: the Cairo context and the fonts must outlive the canvas.
  cairo_t* cairo_;
  const UiFonts& fonts_;
};

}  // namespace velmorak::host
