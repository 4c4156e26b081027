/*
 * Checks the Windows web view against EngineDouble, with real windows but no real engine. SetUp
 * creates the view, which takes the double through its queued completions up to the first
 * navigation. The tests then raise engine events or send window messages on the same thread, and
 * can read the double's fields and the page's events straight away. The WebView2Start tests build
 * their own double, because they need a start that fails.
 */
#include <thread>

#include "../recorded_page.h"
#include "engine_double.h"
#include "os/environment.h"
#include "os/windows/wide.h"
#include "support/log_capture.h"
#include "support/wait.h"

namespace velmorak::app {
namespace {

using testing::_;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

std::pair<LONG, LONG> size_of(const RECT& area) {
  return {area.right - area.left, area.bottom - area.top};
}

class WebView2 : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ensure_webview2_runtime());
    auto view = create_web_view(page_.options(), page_.handlers());
    ASSERT_TRUE(view) << view.error().text;
    view_ = *std::move(view);
  }

  HWND window() const { return reinterpret_cast<HWND>(view_->window()); }

  // Destroyed in reverse order: first the view, then the page that its handlers point to, and last
  // the engine, whose objects then check that all their references were returned.
  EngineDouble engine_;
  RecordedPage page_;
  std::unique_ptr<WebView> view_;
};

TEST_F(WebView2, LoadsThePageOnceAllIsSetUpAndClosesTheEngineBeforeTheWindow) {
  EXPECT_EQ(engine_.profile, os::path_text(page_.options().profile_folder));
  EXPECT_EQ(engine_.parent, window());
  EXPECT_THAT(size_of(engine_.bounds), Pair(800, 600));
  EXPECT_TRUE(engine_.visible);
  // The map is ordered by slot and has to match exactly, so a setting left out fails here. A
  // setting in another slot fails in SlotObject::call.
  EXPECT_THAT(engine_.settings_by_slot,
              ElementsAre(Pair(10, FALSE), Pair(12, FALSE), Pair(14, FALSE), Pair(18, FALSE)));
  EXPECT_EQ(engine_.filter, "https://velmorak.localhost/*");
  // The first two come from the web view itself, the last two from RecordedPage's options in their
  // order.
  EXPECT_THAT(engine_.confirmed_scripts,
              ElementsAre(HasSubstr("window.ipc ="), _, HasSubstr("order ="), HasSubstr("second")));
  EXPECT_EQ(engine_.scripts_at_navigation, 4U);
  EXPECT_THAT(engine_.navigations, ElementsAre(kPageUrl));
  EXPECT_EQ(engine_.focus_moves, 1);

  view_.reset();
  EXPECT_TRUE(engine_.closed);
  // Closing sends WM_SETFOCUS to the window. If the view passed that on to the closed controller,
  // the count would be 1001.
  EXPECT_EQ(engine_.focus_moves, 1);
  EXPECT_FALSE(IsWindow(engine_.parent));
}

TEST_F(WebView2, AnswersRequestsAndFallsBackOnBadRequest) {
  using Response = EngineDouble::Response;
  EXPECT_EQ(engine_.request(kPageUrl),
            (Response{200, "OK", "Content-Type: text/html", std::string(RecordedPage::kHtml)}));
  EXPECT_EQ(engine_.request("https://velmorak.localhost/missing"), (Response{404, "Not Found"}));
  // The engine refuses to build the 200 response, so the view has to make a second, plain one,
  // which is accepted.
  engine_.responses_to_refuse = 1;
  EXPECT_EQ(engine_.request(kPageUrl), (Response{400, "Bad Request"}));
}

TEST_F(WebView2, CarriesMessagesEachWay) {
  const std::vector<std::string> messages = {
      "{}", R"({"d":")" + std::string(1 << 20, 'A') + R"("})", R"({"name":"ñ😀"})"};
  for (const auto& message : messages) EXPECT_TRUE(view_->post_json(message));
  // Compared as a plain bool, so a failure doesn't print the message of 1 MiB.
  EXPECT_TRUE(engine_.posted == messages);
  EXPECT_THAT(view_->post_json("no JSON").error().text, HasSubstr("0x80070057"));

  engine_.post_message(kPageUrl, "ñ😀");
  // A message without text leaves no event. The one from another address does arrive, with its
  // source, so judging the source is left to the handler.
  engine_.post_message(kPageUrl, nullptr);
  engine_.post_message("https://example.com/", "hello");
  EXPECT_THAT(page_.events(),
              ElementsAre(kPageUrl + " says ñ😀", "https://example.com/ says hello"));
}

TEST_F(WebView2, RefusesOtherAddressesAndNewWindows) {
  EXPECT_TRUE(engine_.navigate(kPageUrl));
  EXPECT_FALSE(engine_.navigate("https://example.com/"));
  EXPECT_FALSE(engine_.open_window("https://example.com/help"));
  // The refused address has no "loaded" line, although the engine reports the completion of that
  // navigation too.
  EXPECT_THAT(page_.events(), ElementsAre("navigation " + kPageUrl, "loaded " + kPageUrl,
                                          "navigation https://example.com/",
                                          "new window https://example.com/help"));
}

TEST_F(WebView2, ReloadsAfterThePagesProcessDiedAndClosesAfterTheEnginesDid) {
  constexpr int kBrowser = 0, kRenderer = 1, kUnresponsive = 2;
  engine_.lose_process(kUnresponsive);
  engine_.lose_process(kRenderer);
  // The first is from SetUp and the second follows the renderer's death; the unresponsive page
  // adds none. The double raises no events for these by itself, so the page has nothing to report
  // yet.
  EXPECT_THAT(engine_.navigations, ElementsAre(kPageUrl, kPageUrl));
  EXPECT_THAT(page_.events(), ElementsAre());
  engine_.lose_process(kBrowser);
  EXPECT_THAT(page_.events(), ElementsAre("close"));
}

TEST_F(WebView2, FollowsTheWindow) {
  // Asking for 10 by 10 gives the minimum of the options, measured on the area inside the frame.
  SetWindowPos(window(), nullptr, 30, 40, 10, 10, SWP_NOZORDER);
  EXPECT_THAT(size_of(engine_.bounds), Pair(480, 360));
  EXPECT_GT(engine_.position_changes, 0);

  view_->set_fullscreen(true);
  EXPECT_TRUE(view_->is_fullscreen());
  EXPECT_THAT(size_of(engine_.bounds),
              Pair(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
  view_->set_fullscreen(false);
  EXPECT_THAT(size_of(engine_.bounds), Pair(480, 360));

  ShowWindow(window(), SW_MINIMIZE);
  EXPECT_FALSE(engine_.visible);
  // A minimised window has no client area to speak of, and the page must keep its size instead of
  // being laid out for nothing.
  EXPECT_THAT(size_of(engine_.bounds), Pair(480, 360));
  const int focus_moves = engine_.focus_moves;
  view_->bring_to_front();
  EXPECT_TRUE(engine_.visible);
  EXPECT_TRUE(view_->is_in_front());
  EXPECT_GT(engine_.focus_moves, focus_moves);

  // 900 by 700 at 144 dots per inch, which is 150 %. The window has to take this rectangle whole,
  // position included.
  const RECT suggested{10, 20, 910, 720};
  SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT place{};
  GetWindowRect(window(), &place);
  EXPECT_TRUE(EqualRect(&place, &suggested));

  SendMessageW(window(), WM_CLOSE, 0, 0);
  EXPECT_THAT(page_.events(), ElementsAre("close"));
  // The close button only reports. The window stays until the owner of the view destroys it.
  EXPECT_TRUE(IsWindow(window()));
}

TEST_F(WebView2, AMaximisedWindowFillsTheScreenAndComesBackMaximised) {
  ShowWindow(window(), SW_MAXIMIZE);
  const auto maximised = size_of(engine_.bounds);
  view_->set_fullscreen(true);
  EXPECT_THAT(size_of(engine_.bounds),
              Pair(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
  view_->set_fullscreen(false);
  EXPECT_TRUE(IsZoomed(window()));
  EXPECT_EQ(size_of(engine_.bounds), maximised);
  // The size from before maximising has to survive the full screen in between.
  ShowWindow(window(), SW_RESTORE);
  EXPECT_THAT(size_of(engine_.bounds), Pair(800, 600));
}

TEST(WebView2Start, AFailureOfTheEngineIsTheResultAndLeavesNoWindow) {
  // Each pass makes a different step fail: first the environment, then the controller, when the
  // window already exists as its parent.
  for (const auto step : {&EngineDouble::environment_result, &EngineDouble::controller_result}) {
    EngineDouble engine;
    engine.*step = E_ACCESSDENIED;
    RecordedPage page;
    const auto view = create_web_view(page.options(), page.handlers());
    ASSERT_FALSE(view);
    // The code of E_ACCESSDENIED, the result set above.
    EXPECT_THAT(view.error().text, HasSubstr("0x80070005"));
    EXPECT_EQ(FindWindowW(nullptr, L"Test"), nullptr);
  }
}

TEST(WebView2Start, AMissingRuntimeIsLoggedAndShownInABox) {
  const test::LogCapture log;
  EngineDouble engine;
  engine.installed = false;
  std::wstring shown(200, L'\0');
  // The box holds this thread inside ensure_webview2_runtime() until it is answered, so another
  // thread has to read it and press No.
  std::jthread user([&] {
    constexpr int kTextControl = 0xFFFF;
    HWND box = nullptr;
    ASSERT_TRUE(
        test::wait_until([&] { return IsWindowVisible(box = FindWindowW(nullptr, L"Fenwiq")); }));
    // The returned length leaves out the terminator, so the buffer of 200 shrinks to just the
    // text.
    shown.resize(GetDlgItemTextW(box, kTextControl, shown.data(), static_cast<int>(shown.size())));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
  });
  EXPECT_FALSE(ensure_webview2_runtime());
  // The other thread writes shown, so it must have ended before the text is compared.
  user.join();
  EXPECT_EQ(
      os::from_wide(shown),
      "Fenwiq needs the Microsoft Edge WebView2 Runtime, which isn't installed on this PC.\n\n"
      "Open its download page?");
  EXPECT_TRUE(log.contains("ERROR velmorak_app::platform::win: no WebView2 Runtime: "));
}

}  // namespace
}  // namespace velmorak::app
