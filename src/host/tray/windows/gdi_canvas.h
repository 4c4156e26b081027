#pragma once

#include <windows.h>

#include <array>

#include "host/tray/canvas.h"
#include "os/windows/handle.h"

namespace velmorak::host {

inline constexpr WORD kProgramIconId = 1;

// Never a shared one, for which Windows may return whatever size was loaded first.
[[nodiscard]] os::Owned<HICON, DestroyIcon> load_program_icon(Size size);

// The system's message font in each of our styles, for one DPI.
class UiFonts {
 public:
  explicit UiFonts(int dpi);

  [[nodiscard]] HFONT operator[](Font font) const { return fonts_[std::to_underlying(font)].get(); }

 private:
  std::array<os::Owned<HFONT, DeleteObject>, kFontStyles.size()> fonts_;
};

// A bitmap to draw on out of sight.
class Backbuffer {
 public:
  Backbuffer(HDC like, Size size);

  [[nodiscard]] HDC dc() const { return dc_.get(); }

 private:
  // In this order, because a bitmap cannot be deleted while a context holds it.
  os::Owned<HBITMAP, DeleteObject> bitmap_;
  os::Owned<HDC, DeleteDC> dc_;
};

// Draws out of sight, and shows the result in one piece when it is destroyed.
class GdiCanvas final : public Canvas {
 public:
  GdiCanvas(HDC target, Size size, const UiFonts& fonts);
  ~GdiCanvas() override;

  void fill(Rect area, Colour colour) override;
  void draw_pill(Rect area, const Pill& pill) override;
  void draw_text(std::string_view text, Rect area, const TextStyle& style) override;
  void draw_program_icon(Rect area) override;
  Size measure_text(std::string_view text, Font font, std::optional<int> wrap_width) override;

 private:
  void format_text(std::string_view text, Font font, RECT& area, UINT format);

  HDC target_;
  Size size_;
  const UiFonts& fonts_;
  Backbuffer buffer_;
};

inline RECT to_win32(Rect area) { return {area.left, area.top, area.right, area.bottom}; }

}  // namespace velmorak::host
