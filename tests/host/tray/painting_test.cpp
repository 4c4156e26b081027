#include "host/tray/painting.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace velmorak::host {
namespace {

// Keeps what is drawn. Its characters are ten pixels wide and twenty high.
struct RecordingCanvas final : Canvas {
  void fill(Rect area, Colour colour) override {
    if (colour == Colour{0}) black.push_back(area);
  }
  void draw_pill(Rect, const Pill& pill) override { pills.push_back(pill); }
  void draw_text(std::string_view text, Rect, const TextStyle&) override {
    texts.emplace_back(text);
  }
  void draw_program_icon(Rect) override {}
  Size measure_text(std::string_view text, Font, std::optional<int> wrap_width) override {
    const int width = 10 * static_cast<int>(to_utf32(text).size());
    if (!wrap_width) return {width, 20};
    return {std::min(width, *wrap_width), 20 * ((width + *wrap_width - 1) / *wrap_width)};
  }

  std::vector<Rect> black;
  std::vector<Pill> pills;
  std::vector<std::string> texts;
};

RecordingCanvas painted(const PairingView& view, Scale px = {}) {
  RecordingCanvas canvas;
  paint_pairing_window(canvas, px, layout_of(view, px).size, view, Instant());
  return canvas;
}

TEST(Painting, APromptSaysWhoAsksAndForHowLong) {
  EXPECT_EQ(painted(PromptView{"Phone", "AAAA", std::nullopt, Instant(7200ms)}).texts,
            (std::vector<std::string>{"“Phone” wants to connect to this PC", "Device AAAA",
                                      "Denied in 0:08 without an answer"}));
  const auto texts = painted(PromptView{"Phone", "AAAA", "042137", Instant(59'999ms)}).texts;
  EXPECT_EQ(texts.at(1), "Code 042 137");
  EXPECT_EQ(texts.at(2).size(), 170U);
  EXPECT_EQ(texts.at(3), "Denied in 1:00 without an answer");
  EXPECT_EQ(countdown_text(0s), "");
}

TEST(Painting, ALongNameGivesWayToTheSentenceAroundIt) {
  const std::string name = to_utf8(std::u32string(64, U'ñ'));
  const std::string title = painted(PromptView{name, "", "123456", {}}).texts.at(0);
  EXPECT_TRUE(title.starts_with("Allow “ñ") && title.ends_with("ñ…” to control this PC?")) << title;
  EXPECT_EQ(to_utf32(title).size(), 68U);
  EXPECT_TRUE(
      painted(ConnectedView{Language::Spanish, name}).texts.at(1).ends_with("ñ… está conectado"));
  EXPECT_EQ(painted(ConnectedView{Language::English, "{code} {"}).texts.at(1),
            "{code} { is connected");
}

TEST(Painting, QrModulesAreWholePixelsAndCentred) {
  QrMatrix qr{std::vector<std::uint8_t>(41 * 41), 41};
  qr.modules[41 * 2 + 1] = 1;
  EXPECT_EQ(painted(InviteView{qr}).black, (std::vector<Rect>{{34, 66, 42, 74}}));
  EXPECT_EQ(painted(WelcomeView{Language::English, qr}).black,
            (std::vector<Rect>{{242, 204, 246, 208}}));
}

TEST(Painting, TheFocusRingSurroundsTheButtonsBorder) {
  RecordingCanvas canvas;
  paint_button(canvas, {192}, {240, 64}, WelcomeView{}, ButtonId::Close, "", {.shows_focus = true});
  std::vector<int> insets;
  for (const auto& layer : canvas.pills.at(0).layers) insets.push_back(layer.inset);
  EXPECT_EQ(insets, (std::vector{0, 4, 8, 10}));
}

TEST(Layout, ScalesWithTheDpi) {
  const WindowLayout layout = layout_of(InviteView{}, {144});
  EXPECT_EQ(layout.size, (Size{570, 786}));
  EXPECT_EQ(layout.buttons.at(0).area, (Rect{189, 708, 189 + 192, 708 + 48}));
}

TEST(Layout, TheOnboardingsFirstPageCopiesTheLinkFromItsFooterInItsLanguage) {
  struct Case {
    Language language;
    Scale px;
    Size size;
    Rect copy;
    Rect close;
    std::string_view texts[2];
  };
  const Case cases[] = {
      {Language::English,
       {96},
       {640, 528},
       {356, 482, 488, 514},
       {500, 482, 620, 514},
       {"Copy Link", "Close"}},
      {Language::Spanish,
       {144},
       {960, 792},
       {534, 723, 732, 771},
       {750, 723, 930, 771},
       {"Copiar enlace", "Cerrar"}},
  };
  for (const Case& expected : cases) {
    const WindowLayout layout = layout_of(WelcomeView{expected.language}, expected.px);
    EXPECT_EQ(layout.size, expected.size);
    ASSERT_EQ(layout.buttons.size(), 2U);
    EXPECT_EQ(layout.buttons[0].id, ButtonId::CopyLink);
    EXPECT_EQ(layout.buttons[0].area, expected.copy);
    EXPECT_EQ(layout.buttons[1].area, expected.close);
    for (int i = 0; i < 2; ++i) {
      const ButtonLayout& button = layout.buttons[i];
      EXPECT_EQ(button.text, expected.texts[i]);
      EXPECT_FALSE(button.has_focus);
      // On the footer band, as the onboarding's other buttons are.
      RecordingCanvas canvas;
      paint_button(canvas, expected.px, {button.area.width(), button.area.height()},
                   WelcomeView{expected.language}, button.id, button.text, {});
      EXPECT_EQ(canvas.pills.at(0).background, Colour{0xEFE9E1});
    }
    EXPECT_FALSE(layout.countdown);
  }
}

// At level M, version 1 (21 modules) holds 128 bits and version 40 (177 modules) 2331 bytes.
TEST(QrMatrix, IsTheSmallestThatAnyMixOfModesAllows) {
  constexpr int kQuietZones = 8;
  EXPECT_EQ(qr_modules(std::string(14, 'a'))->width, 21 + kQuietZones);
  EXPECT_EQ(qr_modules(std::string(15, 'a'))->width, 25 + kQuietZones);
  EXPECT_EQ(qr_modules("a" + std::string(28, '7'))->width, 21 + kQuietZones);
  EXPECT_EQ(qr_modules("a" + std::string(17, 'A'))->width, 21 + kQuietZones);
  EXPECT_EQ(qr_modules("a1B2c3D4e5F6g7")->width, 21 + kQuietZones);
  EXPECT_EQ(qr_modules(std::string(2331, 'a'))->width, 177 + kQuietZones);
  EXPECT_FALSE(qr_modules(std::string(2332, 'a')));
}

}  // namespace
}  // namespace velmorak::host
