#include <cstdlib>

#include "host/startup/linux/each_build.h"
#include "support/rgb_image.h"
#include "support/test_viewer.h"

namespace velmorak::host {
namespace {

using test::HostPc;
using Button = HostPc::Button;
using Page = HostPc::Page;
namespace output = viewer::output;

// Long enough to be cut on every page that shows it, and not only in the Latin alphabet.
constexpr char kLongName[] = "Teléfono de María José Fernández-Castellanos ✓ 電話";

constexpr std::uint32_t kPromptBackground = 0xFFFFFF;
constexpr std::uint32_t kDenyFace = 0xEFE9E1;
constexpr std::uint32_t kConnectedBadge = 0xE4F2E7;
constexpr std::uint32_t kFocusRing = 0x14161F;
constexpr std::uint32_t kCopyLinkFace = 0xFF8A5C;

// Keeps a picture of each page for a person to look at, in the folder that VELMORAK_SCREENSHOTS
// names. Without it the pictures are only looked at by the test.
class Album {
 public:
  Album(const HostPc& pc, std::string prefix) : pc_(pc), prefix_(std::move(prefix)) {}

  void keep(const test::VisibleWindow& page, std::string_view name) const {
    const char* folder = std::getenv("VELMORAK_SCREENSHOTS");
    if (!folder || !*folder) return;
    const auto png = std::filesystem::path(folder) / fmt::format("{}-{}.png", prefix_, name);
    test::output_of(pc_.display().command(
        {{"import", "-silent", "-window", "root", "-crop",
          fmt::format("{}x{}+{}+{}", page.width, page.height, page.x, page.y), "+repage", png}}));
  }

 private:
  const HostPc& pc_;
  std::string prefix_;
};

// The page, once the pixel at (x, y) from its top left corner has that colour. Each of them is
// beside the text of a button or badge, not on it.
test::VisibleWindow painted(const HostPc& pc, Page page, int x, int y, std::uint32_t colour) {
  test::VisibleWindow shown;
  EXPECT_TRUE(test::wait_until([&] {
    shown = pc.window(page);
    return screenshot_of(pc.display()).shows(shown.x + x, shown.y + y, colour);
  })) << "page "
      << std::to_underlying(page);
  return shown;
}

class HostPages : public EachBuild {};
RUN_FOR_EACH_BUILD(HostPages);

TEST_P(HostPages, AreAllDrawnInBothLanguagesAtEitherScale) {
  for (const int dpi : {96, 144}) {
    for (const bool spanish : {false, true}) {
      SCOPED_TRACE(fmt::format("{} dpi, {}", dpi, spanish ? "Spanish" : "English"));
      const auto px = [dpi](int units) { return units * dpi / 96; };
      HostPc pc({.build = GetParam(), .height = 1000, .dpi = dpi, .spanish = spanish});
      const Album album(
          pc, fmt::format("{}-{}dpi-{}", GetParam() == test::Build::Linux ? "linux" : "wine", dpi,
                          spanish ? "es" : "en"));
      pc.start({});
      const std::string link = pc.read_link();
      // Beside the text of "Copy Link", which stands left of Close in the footer.
      album.keep(painted(pc, Page::Onboarding, px(364), px(498), kCopyLinkFace), "1-welcome");
      EXPECT_EQ(pc.copy_link(), link);
      album.keep(pc.window(Page::Onboarding), "1-welcome-copied");

      test::TestViewer phone(kLongName);
      phone.pair_by_link(link);
      album.keep(painted(pc, Page::LinkPrompt, px(208), px(196 - 36), kDenyFace), "2-link-prompt");
      pc.allow();
      ASSERT_TRUE(phone.next<output::Paired>());
      album.keep(painted(pc, Page::Onboarding, px(38), px(46), kConnectedBadge), "3-connected");
      pc.click(Button::GetStarted);
      ASSERT_TRUE(pc.window_closes());

      test::TestViewer tablet(kLongName);
      tablet.pair_by_code(pc.loopback_address());
      ASSERT_TRUE(tablet.next<output::PairCode>());
      tablet.confirm_code();
      const auto prompt = painted(pc, Page::CodePrompt, px(208), px(276 - 36), kDenyFace);
      EXPECT_TRUE(screenshot_of(pc.display()).shows(prompt.x + 2, prompt.y + 2, kPromptBackground));
      album.keep(prompt, "5-code-prompt");
      // Only a user who moves the focus with the keyboard sees where it is.
      const auto ringed = [&](int button_left) {
        return screenshot_of(pc.display())
            .shows(prompt.x + px(button_left) + 1, prompt.y + px(240), kFocusRing, 48);
      };
      EXPECT_FALSE(ringed(198));
      pc.press("Tab");
      EXPECT_TRUE(test::wait_until([&] { return ringed(54); }));
      album.keep(prompt, "6-code-prompt-after-tab");
      pc.click(Button::Deny);
      ASSERT_TRUE(pc.window_closes());

      pc.choose(HostPc::MenuItem::Pair);
      EXPECT_NE(pc.read_link(), link);
      album.keep(pc.window(Page::Invite), "4-invite");
    }
  }
}

}  // namespace
}  // namespace velmorak::host
