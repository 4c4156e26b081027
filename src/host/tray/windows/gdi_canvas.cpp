/*
 * Draws fills, pills, text and the program's icon with GDI into an off-screen bitmap, which the
 * canvas copies to its target when it is destroyed. The drawing calls share that bitmap's context
 * and set the brush, font or text colour they need right before use. Text is drawn and measured
 * through one function, so both see the same font and the same treatment of ampersands.
 */
#include "host/tray/windows/gdi_canvas.h"

#include <algorithm>

#include "os/windows/wide.h"

namespace velmorak::host {
namespace {

COLORREF to_win32(Colour colour) { return RGB(colour.red, colour.green, colour.blue); }

// The stock brush takes its colour from the context, so there is nothing to delete, but the next
// call for the same context recolours it. It is also selected, because RoundRect takes no brush
// argument.
HBRUSH use_brush(HDC dc, Colour colour) {
  const auto brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
  SelectObject(dc, brush);
  SetDCBrushColor(dc, to_win32(colour));
  return brush;
}

}  // namespace

os::Owned<HICON, DestroyIcon> load_program_icon(Size size) {
  const HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIconId),
                                 IMAGE_ICON, size.width, size.height, 0);
  return os::Owned<HICON, DestroyIcon>(static_cast<HICON>(icon));
}

UiFonts::UiFonts(int dpi) {
  NONCLIENTMETRICSW metrics{.cbSize = sizeof metrics};
  SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    const FontStyle& style = kFontStyles[i];
    LOGFONTW font = metrics.lfMessageFont;
    // Multiplies first, since these are integers: a height of -12 at 150 percent gives -18.
    font.lfHeight = font.lfHeight * style.percent / 100;
    font.lfWeight = style.weight.value_or(font.lfWeight);
    if (style.monospace) std::ranges::copy(L"Consolas", font.lfFaceName);
    fonts_[i].reset(CreateFontIndirectW(&font));
  }
}

Backbuffer::Backbuffer(HDC like, Size size)
    : bitmap_(CreateCompatibleBitmap(like, size.width, size.height)),
      dc_(CreateCompatibleDC(like)) {
  SelectObject(dc(), bitmap_.get());
}

GdiCanvas::GdiCanvas(HDC target, Size size, const UiFonts& fonts)
    : target_(target), size_(size), fonts_(fonts), buffer_(target, size) {
  SetBkMode(buffer_.dc(), TRANSPARENT);
}

GdiCanvas::~GdiCanvas() {
  // The whole bitmap is copied, so the target must still be valid when the canvas goes.
  BitBlt(target_, 0, 0, size_.width, size_.height, buffer_.dc(), 0, 0, SRCCOPY);
}

void GdiCanvas::fill(Rect area, Colour colour) {
  const RECT rect = to_win32(area);
  FillRect(buffer_.dc(), &rect, use_brush(buffer_.dc(), colour));
}

// GDI does not smooth edges, so the shape is drawn larger and then shrunk.
void GdiCanvas::draw_pill(Rect area, const Pill& pill) {
  constexpr int kZoom = 4;
  const RECT whole{0, 0, kZoom * area.width(), kZoom * area.height()};
  const Backbuffer large(target_, {whole.right, whole.bottom});
  FillRect(large.dc(), &whole, use_brush(large.dc(), pill.background));
  SelectObject(large.dc(), GetStockObject(NULL_PEN));

  for (const auto& [inset, colour] : pill.layers) {
    const int edge = kZoom * inset;
    // RoundRect takes the full width of the corner's ellipse, hence the 2. A radius of 8 with an
    // inset of 1 gives 2 * 4 * 7 = 56, so the layers' curves share a centre. Without a radius the
    // corner is as high as the shape, which makes its ends half circles.
    const int corner =
        pill.radius ? 2 * kZoom * std::max(*pill.radius - inset, 0) : whole.bottom - 2 * edge;
    use_brush(large.dc(), colour);
    // Without a pen, a shape ends one pixel early.
    RoundRect(large.dc(), edge, edge, whole.right - edge + 1, whole.bottom - edge + 1, corner,
              corner);
  }

  // This mode averages the source pixels, 16 for each one drawn here, which smooths the edges.
  // Windows wants the brush origin set again after it.
  SetStretchBltMode(buffer_.dc(), HALFTONE);
  SetBrushOrgEx(buffer_.dc(), 0, 0, nullptr);
  StretchBlt(buffer_.dc(), area.left, area.top, area.width(), area.height(), large.dc(), 0, 0,
             whole.right, whole.bottom, SRCCOPY);
}

void GdiCanvas::draw_text(std::string_view text, Rect area, const TextStyle& style) {
  const UINT align = style.align == Align::Centre ? DT_CENTER : DT_LEFT;
  const UINT flow =
      style.flow == Flow::Wrapped ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  RECT rect = to_win32(area);
  SetTextColor(buffer_.dc(), to_win32(style.colour));
  format_text(text, style.font, rect, align | flow);
}

void GdiCanvas::draw_program_icon(Rect area) {
  const auto icon = load_program_icon({area.width(), area.height()});
  if (!icon) return;
  DrawIconEx(buffer_.dc(), area.left, area.top, icon.get(), area.width(), area.height(), 0, nullptr,
             DI_NORMAL);
}

Size GdiCanvas::measure_text(std::string_view text, Font font, std::optional<int> wrap_width) {
  RECT rect{0, 0, wrap_width.value_or(0), 0};
  // With DT_CALCRECT nothing is drawn. The rectangle is fitted to the text instead, and as it
  // starts at zero, its right and bottom are the size.
  format_text(text, font, rect, DT_CALCRECT | (wrap_width ? DT_WORDBREAK : DT_SINGLELINE));
  return {rect.right, rect.bottom};
}

void GdiCanvas::format_text(std::string_view text, Font font, RECT& area, UINT format) {
  if (text.empty()) return;
  const std::wstring wide = os::to_wide(text);
  SelectObject(buffer_.dc(), fonts_[font]);
  DrawTextW(buffer_.dc(), wide.c_str(), static_cast<int>(wide.size()), &area, format | DT_NOPREFIX);
}

}  // namespace velmorak::host
