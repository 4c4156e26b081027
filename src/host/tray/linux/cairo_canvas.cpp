/*
 * Draws the pairing window's shapes, text and icon with Cairo and Pango. `UiFonts` prepares one
 * font for each style, shrinking those that are too wide for the layouts, and `lay_out` sets text
 * in them. `CairoCanvas` measures and draws text through the same `lay_out`, so both see the same
 * fonts.
 */
#include "host/tray/linux/cairo_canvas.h"

#include <algorithm>
#include <numbers>

#include "host/tray/linux/program_icon.h"

namespace velmorak::host {
namespace {

// The layouts leave room for the message font of Windows: this high, and with an alphabet that is
// about this many times as wide. Desktop fonts are often much wider, and are then set smaller.
constexpr int kMessageFontHeight = 12;
constexpr double kRegularAlphabetWidth = 13.6;
constexpr double kBoldAlphabetWidth = 15.0;

Size size_of(const GObjectPtr<PangoLayout>& layout) {
  Size size;
  pango_layout_get_pixel_size(layout.get(), &size.width, &size.height);
  return size;
}

// Our sizes are fractions of a pixel, at which rounded advances look uneven.
void space_letters_exactly(PangoContext* context) {
  // These options belong to the context and may be null, so the change is made on a copy or on
  // fresh ones.
  const cairo_font_options_t* desktops = pango_cairo_context_get_font_options(context);
  cairo_font_options_t* options =
      desktops ? cairo_font_options_copy(desktops) : cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
}

void trace_rounded(cairo_t* cairo, Rect area, double radius) {
  constexpr double kQuarter = std::numbers::pi / 2;
  // Keeps Cairo from drawing a line from an earlier point to the first arc. The arcs run clockwise
  // from the lower right corner; Cairo joins them with straight sides, and closing the path adds
  // the right one.
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, area.right - radius, area.bottom - radius, radius, 0, kQuarter);
  cairo_arc(cairo, area.left + radius, area.bottom - radius, radius, kQuarter, 2 * kQuarter);
  cairo_arc(cairo, area.left + radius, area.top + radius, radius, 2 * kQuarter, 3 * kQuarter);
  cairo_arc(cairo, area.right - radius, area.top + radius, radius, 3 * kQuarter, 4 * kQuarter);
  cairo_close_path(cairo);
}

}  // namespace

UiFonts::UiFonts(GtkWidget* window, Scale px) : context_(gtk_widget_create_pango_context(window)) {
  space_letters_exactly(context_.get());
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    const FontStyle& style = kFontStyles[i];
    fonts_[i].reset(
        pango_font_description_copy(pango_context_get_font_description(context_.get())));
    PangoFontDescription* font = fonts_[i].get();
    if (style.weight) pango_font_description_set_weight(font, PangoWeight(*style.weight));
    if (style.monospace) pango_font_description_set_family(font, "monospace");

    const double height = px(kMessageFontHeight) * style.percent / 100.0;
    pango_font_description_set_absolute_size(font, height * PANGO_SCALE);
    // At 144 dpi a Title is 18 * 2.3 = 41.4 pixels high and has 41.4 * 15 = 621 of room. An
    // alphabet of 690 pixels scales it by 0.9, to 37.26.
    const double room = height * (style.weight ? kBoldAlphabetWidth : kRegularAlphabetWidth);
    const int needed = size_of(lay_out("abcdefghijklmnopqrstuvwxyz", Font(i))).width;
    if (needed > room) {
      pango_font_description_set_absolute_size(font, height * room / needed * PANGO_SCALE);
    }
  }
}

GObjectPtr<PangoLayout> UiFonts::lay_out(std::string_view text, Font font) const {
  GObjectPtr<PangoLayout> layout(pango_layout_new(context_.get()));
  pango_layout_set_font_description(layout.get(), fonts_[std::to_underlying(font)].get());
  // A name in a right-to-left script must not turn the sentence around it.
  pango_layout_set_auto_dir(layout.get(), FALSE);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

void CairoCanvas::fill(Rect area, Colour colour) {
  use(colour);
  cairo_rectangle(cairo_, area.left, area.top, area.width(), area.height());
  cairo_fill(cairo_);
}

void CairoCanvas::draw_pill(Rect area, const Pill& pill) {
  fill(area, pill.background);
  // Later layers cover earlier ones, so the order must run from the outside in.
  for (const auto& [inset, colour] : pill.layers) {
    const Rect shape{area.left + inset, area.top + inset, area.right - inset, area.bottom - inset};
    use(colour);
    // Taking the inset off keeps the corners concentric: radius 8 with inset 2 gives 6, and with
    // inset 10 it stops at 0. Without a radius, a shape 36 high gets 18.
    trace_rounded(cairo_, shape,
                  pill.radius ? std::max(*pill.radius - inset, 0) : shape.height() / 2.0);
    cairo_fill(cairo_);
  }
}

void CairoCanvas::draw_text(std::string_view text, Rect area, const TextStyle& style) {
  const auto layout = fonts_.lay_out(text, style.font);
  pango_layout_set_width(layout.get(), area.width() * PANGO_SCALE);
  if (style.align == Align::Centre) pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
  int top = area.top;
  if (style.flow == Flow::OneLine) {
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    // Text 16 high in an area of 40 starts 12 lower. Taller text gets a negative offset and loses
    // both edges to the clip.
    top += (area.height() - size_of(layout).height) / 2;
  }

  cairo_save(cairo_);
  cairo_rectangle(cairo_, area.left, area.top, area.width(), area.height());
  cairo_clip(cairo_);
  use(style.colour);
  cairo_move_to(cairo_, area.left, top);
  pango_cairo_show_layout(cairo_, layout.get());
  cairo_restore(cairo_);
  // The path is not part of what `cairo_restore` brings back, so the point left by `cairo_move_to`
  // is cleared here.
  cairo_new_path(cairo_);
}

void CairoCanvas::draw_program_icon(Rect area) {
  const auto icon = program_icon(area.width());
  if (!icon) return;
  gdk_cairo_set_source_pixbuf(cairo_, icon.get(), area.left, area.top);
  cairo_paint(cairo_);
}

Size CairoCanvas::measure_text(std::string_view text, Font font, std::optional<int> wrap_width) {
  const auto layout = fonts_.lay_out(text, font);
  if (wrap_width) pango_layout_set_width(layout.get(), *wrap_width * PANGO_SCALE);
  return size_of(layout);
}

void CairoCanvas::use(Colour colour) {
  // Cairo takes 0 to 1; dividing by an integer 255 would leave only 0 and 1.
  cairo_set_source_rgb(cairo_, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

}  // namespace velmorak::host
