/*
 * Drives the web view with a real Chromium on a virtual display. Scripts go to the page as JSON
 * and answers come back through its say(), while xdotool and signals act on the windows and
 * processes from outside. RecordedPage turns each report of the view into a line of text, and the
 * tests wait for those lines, because the browser works in its own processes. Tests on Chromium
 * open a view in this process; those on Desktop start the built program as a child.
 */
#include <signal.h>

#include <sstream>

#include "../recorded_page.h"
#include "base/json.h"
#include "support/virtual_display.h"
#include "support/wine.h"

namespace velmorak::app {
namespace {

using test::wait_until;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// The first of the processes that pgrep finds; 0 when there is none.
int find_process(std::vector<std::string> criteria) {
  criteria.insert(criteria.begin(), "pgrep");
  // atoi stops at the newline after the first id, and makes 0 of empty output.
  return std::atoi(test::run({criteria}).output.c_str());
}

class Desktop : public testing::Test {
 protected:
  std::string xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "xdotool");
    return test::run(display_.command({arguments})).output;
  }

  int count_windows() const {
    const auto list = test::output_of(display_.command({{"xprop", "-root", "_NET_CLIENT_LIST"}}));
    // Each window is listed as a hexadecimal id with one x: "0x200003, 0x400001" counts as 2.
    return static_cast<int>(std::ranges::count(list, 'x'));
  }

  // The window manager keeps _NET_CLIENT_LIST, which count_windows() reads, and carries out
  // minimising and alt+F4.
  test::VirtualDisplay display_{{.window_manager = true}};
};

class Chromium : public Desktop {
 protected:
  void SetUp() override {
    display_.make_default();
    ASSERT_NO_FATAL_FAILURE(open());
  }

  void open() {
    // page_ keeps the events of earlier views, so a second open() has to wait for one more load
    // than before; the old line would satisfy it at once.
    const auto loads = count("loaded " + kPageUrl);
    auto view = create_web_view(page_.options(), page_.handlers());
    ASSERT_TRUE(view) << view.error().text;
    view_ = *std::move(view);
    ASSERT_TRUE(saw("loaded " + kPageUrl, loads + 1));
  }

  void run(std::string_view script) {
    // Only the posting is checked here. What the script does shows when it calls say().
    EXPECT_TRUE(view_->post_json(json::write(json::Object{{"run", script}})));
  }

  long count(const std::string& event) const { return std::ranges::count(page_.events(), event); }

  // More events than asked for also pass. A test that needs an exact number compares count()
  // afterwards.
  testing::AssertionResult saw(const std::string& event, long times = 1) const {
    if (wait_until([&] { return count(event) >= times; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << testing::PrintToString(page_.events());
  }

  testing::AssertionResult heard(const std::string& text) const {
    return saw(kPageUrl + " says " + text);
  }

  std::string window() const { return std::to_string(std::to_underlying(view_->window())); }
  // The process that owns the window, which is the browser's main one. stoi throws when xdotool
  // finds no window.
  int browser() const { return std::stoi(xdotool({"getwindowpid", window()})); }

  RecordedPage page_;
  std::unique_ptr<WebView> view_;
};

TEST_F(Chromium, ThePageIsASecureContextWithItsScriptsItsFilesAndLastingStorage) {
  run("localStorage.kept = 'yes'; say([isSecureContext, ...order, innerWidth, innerHeight])");
  // String() joins an array with commas. "object" comes from the first start script and "second"
  // from the next, so this also shows that they ran in order and before the page was asked.
  EXPECT_TRUE(heard("true,object,second,800,600"));
  run("fetch('missing').then((r) => say([r.status, r.headers.has('content-type')]))");
  EXPECT_TRUE(heard("404,false"));
  run("fetch('https://example.com/', {mode: 'no-cors'}).catch(() => say('no network'))");
  EXPECT_TRUE(heard("no network"));

  // The first browser has to be gone before another opens the same profile folder. The folder
  // belongs to page_, so it outlives the view.
  view_.reset();
  ASSERT_NO_FATAL_FAILURE(open());
  run("say(localStorage.kept)");
  EXPECT_TRUE(heard("yes"));
}

TEST_F(Chromium, MessagesArriveAsDataWholeAndInOrderAlsoAfterTheBrowserStalled) {
  // The page sends back JSON.stringify of what it received, so each message is written just as
  // that prints it: without spaces, and with a number below 2^53, which JavaScript holds exactly.
  const std::vector<std::string> messages = {
      R"x({"name":"\"});say('script')//</script>\\ ñ😀\u0000"})x",
      R"({"t":1798308748935339,"d":")" + std::string(3 << 20, 'A') + R"("})", R"({"last":[null]})"};
  const int id = browser();
  // While the browser is stopped it reads nothing, and 3 MiB is far more than a pipe holds by
  // default. Each post still has to succeed.
  kill(id, SIGSTOP);
  for (const auto& message : messages) EXPECT_TRUE(view_->post_json(message));
  kill(id, SIGCONT);

  // Once the last message is here, the earlier ones must be too, so the final three events can be
  // compared without more waiting.
  ASSERT_TRUE(heard(messages.back()));
  const auto events = page_.events();
  EXPECT_TRUE(std::ranges::equal(std::span(events).last(messages.size()), messages, {}, {},
                                 [](const auto& text) { return kPageUrl + " says " + text; }));
}

TEST_F(Chromium, AFrameGetsNoScriptsAndCannotTalkToTheProgram) {
  // The address contains index.html, so the frame gets the same page. If the eval threw, the say()
  // after it would not run; the answer therefore shows that the call was made and its message
  // dropped.
  run(R"js(const frame = document.body.appendChild(document.createElement("iframe"));
           frame.onload = () => {
             frame.contentWindow.eval("postToProgram('from the frame')");
             say([typeof frame.contentWindow.ipc, typeof frame.contentWindow.order]);
           };
           frame.src = "index.html?frame";)js");
  ASSERT_TRUE(heard("undefined,undefined"));
  // The frame's address contains "frame" as well, so this also rules out a report of its
  // navigation.
  EXPECT_THAT(page_.events(), Not(Contains(HasSubstr("frame"))));
}

TEST_F(Chromium, ANavigationElsewhereIsRefusedAndThePageStays) {
  run("window.mark = 'still here'");
  // Another host, the right host without https, and a host that merely begins like the right one.
  // Only the slash at the end of kPageOrigin tells the last from the page.
  for (const std::string url : {"https://example.com/", "http://velmorak.localhost/index.html",
                                "https://velmorak.localhost.example.com/index.html"}) {
    run("location.href = '" + url + "'");
    EXPECT_TRUE(saw("navigation " + url));
  }
  // mark lives in the document alone, so it would be lost if the page had been replaced, even by a
  // fresh copy of itself.
  run("say(mark)");
  EXPECT_TRUE(heard("still here"));
  EXPECT_EQ(count("loaded " + kPageUrl), 1);
}

TEST_F(Chromium, ThePageComesBackAfterAReloadABlankDocumentAndTheDeathOfItsProcess) {
  run("location.reload()");
  ASSERT_TRUE(saw("loaded " + kPageUrl, 2));

  run("location.href = 'about:blank'");
  EXPECT_TRUE(saw("navigation about:blank"));
  // The handler refuses about:blank, yet a blank document ends with the page loaded anew, unlike
  // the refused addresses in the test above.
  ASSERT_TRUE(saw("loaded " + kPageUrl, 3));

  const auto profile = page_.options().profile_folder.string();
  // The profile folder in the pattern limits the search to this test's browser, and the type
  // leaves its main process alone.
  std::istringstream renderers(test::output_of({{"pgrep", "-f", "type=renderer.*" + profile}}));
  for (int id = 0; renderers >> id;) kill(id, SIGKILL);
  ASSERT_TRUE(saw("loaded " + kPageUrl, 4));

  run("say(order)");
  EXPECT_TRUE(heard("object,second"));
  // One for the start, one for the reload, one after the blank document and one after the killed
  // process.
  EXPECT_EQ(count("navigation " + kPageUrl), 4);
  EXPECT_EQ(count("close"), 0);
}

TEST_F(Chromium, ANewWindowIsReportedAndDoesNotStay) {
  // The link covers the whole window, so a click at 200, 200 must hit it. The second animation
  // frame begins after the first was handled, so the link has been laid out when "drawn" arrives.
  run(R"(document.body.innerHTML = "<a href='https://example.com/help' target=_blank rel=noopener" +
           " style='position: fixed; inset: 0'></a>";
         requestAnimationFrame(() => requestAnimationFrame(() => say("drawn")));)");
  ASSERT_TRUE(heard("drawn"));
  // The browser ignores clicks for a moment after a page appears.
  EXPECT_TRUE(wait_until([&] {
    xdotool({"mousemove", "--window", window(), "200", "200", "click", "1", "sleep", "0.5"});
    return count("new window https://example.com/help") > 0;
  }));
  run("say('alive')");
  EXPECT_TRUE(heard("alive"));
  // The new window may show for a moment, so this waits until the view's own is the only one left.
  EXPECT_TRUE(wait_until([&] { return count_windows() == 1; }));
  EXPECT_THAT(page_.events(), Not(Contains("navigation https://example.com/help")));
}

TEST_F(Chromium, TheWindowFillsTheScreenComesToTheFrontAndCloses) {
  const auto has_size = [&](std::string size) {
    return wait_until([&] { return xdotool({"getwindowgeometry", window()}).contains(size); });
  };
  // A size below the minimum of RecordedPage's options ends up as that minimum. Leaving full
  // screen later has to return to this size, not to the 800x600 of the start.
  xdotool({"windowsize", window(), "100", "100"});
  EXPECT_TRUE(has_size("480x360"));

  view_->set_fullscreen(true);
  EXPECT_TRUE(has_size("1280x800"));
  EXPECT_TRUE(view_->is_fullscreen());
  view_->set_fullscreen(false);
  EXPECT_TRUE(has_size("480x360"));
  EXPECT_FALSE(view_->is_fullscreen());

  xdotool({"windowminimize", window()});
  EXPECT_TRUE(wait_until([&] { return !view_->is_in_front(); }));
  view_->bring_to_front();
  ASSERT_TRUE(wait_until([&] { return view_->is_in_front(); }));

  xdotool({"key", "alt+F4"});
  EXPECT_TRUE(saw("close"));
}

TEST_F(Chromium, TheBrowsersDeathClosesTheViewAndFailsLaterPosts) {
  kill(browser(), SIGKILL);
  EXPECT_TRUE(saw("close"));
  // A post just after the death may still be accepted, so this repeats until one fails.
  EXPECT_TRUE(wait_until([&] { return !view_->post_json("{}"); }));
}

TEST_F(Desktop, TheBrowserDoesNotOutliveAKilledApp) {
  const test::TempFolder data;
  const test::ChildProcess app(
      display_.command({{test::program_path("velmorak-app"), "--fixture", "hosts"},
                        {{"LOCALAPPDATA", data.path()}}}));
  ASSERT_TRUE(app.wait_for_text("loaded ")) << app.errors();
  const std::vector<std::string> browser{"-f", "user-data-dir=" + data.path().string()};
  // Without this, a pattern that matches nothing would let the last check pass at once.
  ASSERT_NE(find_process(browser), 0);

  // SIGKILL gives the app no chance to clean up, so the browser's end can't depend on code that
  // the app runs on its way out.
  kill(app.pid(), SIGKILL);
  EXPECT_TRUE(wait_until([&] { return find_process(browser) == 0; }));
}

TEST_F(Desktop, ABrowserThatIsMissingOrEndsAtOnceIsExplained) {
  const test::TempFolder programs;
  // PATH names an empty folder, so no browser is found. The same command then finds /bin/false
  // under the name chromium, which starts and exits at once.
  const auto app = display_.command(
      {{test::program_path("velmorak-app"), "--fixture", "hosts"}, {{"PATH", programs.path()}}});
  const auto missing = test::run(app);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.errors, HasSubstr("Fenwiq needs Chromium"));

  std::filesystem::create_symlink("/bin/false", programs / "chromium");
  const auto broken = test::run(app);
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_THAT(broken.errors, HasSubstr("the browser ended before it showed a window"));
}

// Wine has no runtime, and the real loader says so.
TEST_F(Desktop, TheWindowsProgramTellsOfAMissingRuntimeAndEnds) {
  SKIP_WITHOUT_WINDOWS_PROGRAM("velmorak-app");
  const test::Wine wine;
  const test::ChildProcess app(display_.command(wine.command("velmorak-app")));
  ASSERT_TRUE(app.wait_for_text("no WebView2 Runtime: ")) << app.errors();
  // A failure to load the DLL itself would name it. Its absence shows that the loader was found
  // and gave the answer.
  EXPECT_THAT(app.errors(), Not(HasSubstr("WebView2Loader.dll")));

  // The box has to be the active window before alt+n can reach its No button.
  ASSERT_TRUE(wait_until([&] {
    return xdotool({"getactivewindow", "getwindowname"}) == "Fenwiq\n";
  }));
  EXPECT_TRUE(wait_until([&] {
    xdotool({"key", "alt+n"});
    return app.exit_code() == 1;
  }));
}

}  // namespace
}  // namespace velmorak::app
