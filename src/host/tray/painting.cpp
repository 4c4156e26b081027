#include "host/tray/painting.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"

namespace velmorak::host {
namespace {

constexpr Colour kInk{0x14161F};
constexpr Colour kMuted{0x5E6372};
constexpr Colour kAccent{0xB4532A};
constexpr Colour kPaper{0xF7F3EE};
constexpr Colour kBand{0xEFE9E1};
constexpr Colour kRule{0xE0D9CF};
constexpr Colour kCodeBadge{0xFDE7DA};
constexpr Colour kSuccess{0x2E7656};
constexpr Colour kSuccessFill{0xE4F2E7};
constexpr Colour kWhite{0xFFFFFF};
constexpr Colour kBlack{0x000000};

int hairline(Scale px) { return std::max(1, px(1)); }

// One call of `paint_pairing_window`. Each view has its `operator()`.
class Painter {
 public:
  Painter(Canvas& canvas, Scale scale, Size client, Instant now, std::optional<Rect> countdown)
      : canvas_(canvas), px_(scale), client_(client), now_(now), countdown_(countdown) {}

  void operator()(const PromptView& prompt) {
    const auto texts = [&](std::string_view name) {
      return pairing_prompt_text(name, prompt.fingerprint, prompt.code);
    };
    const PromptText text = texts(prompt.name);
    fill_background(kWhite);
    draw_around_name(prompt.name, [&](std::string_view name) { return texts(name).title; },
                     {20, 16, 360, 64}, {Font::Heading, kInk, Align::Centre, Flow::Wrapped});
    draw(text.line, {20, 72, 360, 96}, {Font::Body, kMuted});
    if (text.warning) {
      draw(*text.warning, {20, 96, 360, 176}, {Font::Body, kInk, Align::Centre, Flow::Wrapped});
    }
    draw_countdown("Denied in {} without an answer", prompt.deadline);
  }

  void operator()(const InviteView& invite) {
    fill_background(kWhite);
    draw("Scan with Fenwiq on your phone or tablet", {20, 12, 360, 36}, {Font::Heading, kInk});
    const int module = px_(340) / invite.qr.width;
    const int margin = (px_(340) - module * invite.qr.width) / 2;
    draw_qr(invite.qr, px_(20) + margin, px_(44) + margin, module);
    draw(invite.host_name, {20, 392, 360, 416}, {Font::Strong, kInk});
    draw("Host " + invite.fingerprint, {20, 416, 360, 440}, {Font::Body, kMuted});
    draw_countdown("Expires in {}", invite.deadline);
  }

  void operator()(const WelcomeView& page) {
    fill_onboarding_background();
    const int icon_left = (client_.width - px_(44)) / 2;
    canvas_.draw_program_icon({icon_left, px_(24), icon_left + px_(44), px_(24) + px_(44)});
    draw(ui_text(Text::WelcomeTitle, page.language), {16, 78, 624, 118}, {Font::Title, kInk});
    draw(ui_text(Text::WelcomeSubtitle, page.language), {80, 124, 560, 176},
         {Font::Subtitle, kMuted, Align::Centre, Flow::Wrapped});

    const int code_top = draw_qr_card(page.qr) + px_(8);
    draw_code_line(page, code_top, code_top + px_(30));
    const int waiting_top = code_top + px_(30) + px_(6);
    canvas_.draw_text(ui_text(Text::Waiting, page.language),
                      {0, waiting_top, client_.width, waiting_top + px_(24)},
                      {Font::Subtitle, kMuted});
  }

  void operator()(const ConnectedView& page) {
    fill_onboarding_background();
    const std::string badge = "●  " + ui_text(Text::ConnectedBadge, page.language);
    const Rect badge_area{px_(36), px_(32), px_(56) + width_of(badge, Font::Label), px_(60)};
    canvas_.draw_pill(badge_area, {kPaper, {{0, kSuccessFill}}, px_(4)});
    canvas_.draw_text(badge, badge_area, {Font::Label, kSuccess});

    draw_around_name(
        page.device_name,
        [&](std::string_view name) { return ui_text(Text::ConnectedTitle, page.language, name); },
        {36, 66, 604, 106}, {Font::Title, kInk, Align::Left});
    draw(ui_text(Text::ConnectedSubtitle, page.language), {36, 110, 604, 138},
         {Font::Subtitle, kMuted, Align::Left, Flow::Wrapped});

    int top = 151;
    for (const Text item : {Text::AllComputers, Text::MainDisplay, Text::NoAccount}) {
      const Rect circle{36, top, 62, top + 26};
      canvas_.draw_pill(px_(circle), {kPaper, {{0, kSuccessFill}}});
      draw("✓", circle, {Font::Label, kSuccess});
      draw(ui_text(item, page.language), {80, top, 604, top + 26},
           {Font::ListItem, kInk, Align::Left});
      top += 40;
    }
  }

 private:
  void draw(std::string_view text, Rect units, const TextStyle& style) {
    canvas_.draw_text(text, px_(units), style);
  }

  int width_of(std::string_view text, Font font) {
    return canvas_.measure_text(text, font, std::nullopt).width;
  }

  // A stranger chooses the name, so it is the name that gives way and never the sentence around it.
  void draw_around_name(std::string_view name, const auto& sentence, Rect units,
                        const TextStyle& style) {
    const Rect area = px_(units);
    const auto fits = [&](const std::string& text) {
      if (style.flow == Flow::OneLine) return width_of(text, style.font) <= area.width();
      const Size size = canvas_.measure_text(text, style.font, area.width());
      return size.width <= area.width() && size.height <= area.height();
    };
    std::string text = sentence(name);
    for (std::u32string kept = to_utf32(name); !kept.empty() && !fits(text);) {
      kept.pop_back();
      text = sentence(to_utf8(kept) + "…");
    }
    canvas_.draw_text(text, area, style);
  }

  void draw_countdown(fmt::format_string<std::string> sentence, Instant deadline) {
    canvas_.draw_text(fmt::format(sentence, countdown_text(deadline - now_)), *countdown_,
                      {Font::Body, kMuted});
  }

  void fill_background(Colour colour) {
    canvas_.fill({0, 0, client_.width, client_.height}, colour);
  }

  void fill_onboarding_background() {
    const int footer = px_(468);
    fill_background(kPaper);
    canvas_.fill({0, footer, client_.width, client_.height}, kBand);
    canvas_.fill({0, footer, client_.width, footer + hairline(px_)}, kRule);
  }

  void draw_qr(const QrMatrix& qr, int left, int top, int module) {
    for (int row = 0; row < qr.width; ++row) {
      for (int column = 0; column < qr.width; ++column) {
        if (!qr.is_dark(row, column)) continue;
        const int x = left + column * module;
        const int y = top + row * module;
        canvas_.fill({x, y, x + module, y + module}, kBlack);
      }
    }
  }

  // Returns the card's bottom edge.
  int draw_qr_card(const QrMatrix& qr) {
    const int module = std::max(1, (px_(168) + qr.width / 2) / qr.width);
    const int side = qr.width * module;
    const int left = (client_.width - side) / 2;
    const int padding = px_(10);
    const Rect card{left - padding, px_(186), (client_.width + side) / 2 + padding,
                    px_(186) + 2 * padding + side};
    canvas_.draw_pill(card, {kPaper, {{0, kRule}, {hairline(px_), kWhite}}, px_(12)});
    draw_qr(qr, left, card.top + padding, module);
    return card.bottom;
  }

  void draw_code_line(const WelcomeView& page, int top, int bottom) {
    const std::string line = ui_text(Text::CodeLine, page.language);
    const std::size_t split = line.find(kCodePlaceholder);
    const std::string prefix = line.substr(0, split);
    const std::string suffix = line.substr(split + kCodePlaceholder.size());
    const int before = width_of(prefix, Font::Code);
    const int after = width_of(suffix, Font::Code);
    const int width = width_of(page.fingerprint, Font::Code) + 2 * px_(6);

    const int left = (client_.width - before - width - after) / 2 + before;
    const Rect badge{left, top, left + width, bottom};
    canvas_.draw_text(prefix, {left - before, top, left, bottom}, {Font::Code, kInk});
    canvas_.draw_pill(badge, {kPaper, {{0, kCodeBadge}}, px_(4)});
    canvas_.draw_text(page.fingerprint, badge, {Font::Code, kAccent});
    canvas_.draw_text(suffix, {badge.right, top, badge.right + after, bottom}, {Font::Code, kInk});
  }

  Canvas& canvas_;
  Scale px_;
  Size client_;
  Instant now_;
  std::optional<Rect> countdown_;
};

Colour face_colour(ButtonId id, ButtonState state) {
  const auto by_state = [state](Colour normal, Colour hovered, Colour pressed) {
    if (state.pressed) return pressed;
    return state.hovered ? hovered : normal;
  };
  if (id == ButtonId::Deny) return by_state(kBand, Colour{0xE7E0D7}, kRule);
  if (id == ButtonId::Close) return by_state(kWhite, Colour{0xF9F9F9}, Colour{0xF0F0F0});
  return by_state(Colour{0xFF8A5C}, Colour{0xFF9563}, Colour{0xE8764A});
}

Font button_font(ButtonId id, bool in_footer) {
  if (id == ButtonId::Close) return Font::QuietLabel;
  return in_footer ? Font::Label : Font::Strong;
}

}  // namespace

void paint_pairing_window(Canvas& canvas, Scale px, Size client, const PairingView& view,
                          Instant now) {
  std::visit(Painter(canvas, px, client, now, layout_of(view, px).countdown), view);
}

void paint_button(Canvas& canvas, Scale px, Size size, const PairingView& view, ButtonId id,
                  std::string_view text, ButtonState state) {
  const bool in_footer = is_onboarding_page(view);
  Pill pill{.background = in_footer ? kBand : kWhite};
  if (in_footer) pill.radius = px(4);

  int inset = 0;
  if (state.shows_focus) {
    pill.layers = {{0, in_footer ? kAccent : kInk}, {px(2), pill.background}};
    inset = 2 * px(2);
  }
  if (id == ButtonId::Close) {
    pill.layers.push_back({inset, kRule});
    inset += hairline(px);
  }
  pill.layers.push_back({inset, face_colour(id, state)});

  const Rect area{0, 0, size.width, size.height};
  canvas.draw_pill(area, pill);
  canvas.draw_text(text, area, {button_font(id, in_footer), kInk});
}

}  // namespace velmorak::host
