#include <gmock/gmock.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "base/clock.h"
#include "e2e/harness/together.h"
#include "support/input_recorder.h"

namespace velmorak::test {
namespace {

using Button = User::Button;
using MenuItem = HostPc::MenuItem;

// Only silence tells that the other side has died, and it takes up to half a minute.
constexpr auto kSilenceLimit = 30s + kPatience;
// But the host lets go of what a viewer holds once it has heard nothing from it for 3 s.
constexpr auto kReleaseLimit = 6s;

// The picture is scaled, so the pointer may land a pixel or two off.
MATCHER_P2(IsAt, what, point, "") {
  Point at;
  return std::sscanf(arg.c_str(), (what + std::string(" at %d,%d")).c_str(), &at.x, &at.y) == 2 &&
         std::abs(at.x - point.x) <= 3 && std::abs(at.y - point.y) <= 3;
}

// Takes what has arrived once it ends with `last`. Repeats of a held key count once.
std::vector<std::string> received(InputRecorder& input, std::string_view last) {
  std::vector<std::string> events;
  std::ignore = wait_until([&] {
    events = input.events();
    return !events.empty() && events.back().starts_with(last);
  });
  input.clear();
  events.erase(std::ranges::unique(events).begin(), events.end());
  return events;
}

struct Session : testing::Test, Home {
  // Not a modifier, which the host would let go of by itself after a while.
  void hold_a_key() {
    user.hold("F9");
    ASSERT_TRUE(host_has_held(true));
  }

  bool host_has_held(bool anything, std::chrono::milliseconds limit = kPatience) {
    const InputRecorder input(host.display());
    return wait_until([&] { return input.anything_held() == anything; }, limit);
  }

  User& user = viewer.user();
  const Picture picture = start_session();
};

TEST_F(Session, ClicksDragsTheWheelAndKeysArriveAsTheyWereMade) {
  using testing::ElementsAre;
  InputRecorder input(host.display());

  const Point spot{900, 200};
  for (const auto& [button, number] :
       {std::pair(Button::Left, "1"), {Button::Middle, "2"}, {Button::Right, "3"}}) {
    user.click(picture.showing(spot), button);
    EXPECT_THAT(received(input, "button up"),
                ElementsAre(IsAt(std::string("button down ") + number, spot),
                            IsAt(std::string("button up ") + number, spot)));
  }

  // A drag that leaves the window ends at the edge of the screen.
  user.hold(Button::Left);
  user.move_to(picture.showing({400, 500}));
  EXPECT_TRUE(wait_until([&] { return std::abs(input.pointer().y - 500) <= 3; }));
  user.move_to({picture.showing({400, 500}).x, user.screen().height - 1});
  user.release(Button::Left);
  EXPECT_THAT(received(input, "button up"),
              ElementsAre(IsAt("button down 1", spot),
                          IsAt("button up 1", Point{400, picture.height - 1})));

  user.move_to(picture.showing(spot));
  user.turn_wheel(3);
  EXPECT_THAT(received(input, "wheel down"), ElementsAre("wheel down"));
  user.turn_wheel(-3);
  EXPECT_THAT(received(input, "wheel up"), testing::Contains("wheel up"));

  user.type("Hello, World! (42)");
  user.press("Return");
  EXPECT_TRUE(wait_until([&] { return input.text().contains('\n'); }));
  EXPECT_EQ(input.text(), "Hello, World! (42)\n");
  received(input, "key up Return");

  // The web view would close its window.
  user.press("ctrl+w");
  EXPECT_TRUE(wait_until([&] { return std::ranges::count(input.events(), "key up w") > 0; }));
  EXPECT_EQ(input.events().at(0), "key down Control_L");
  EXPECT_TRUE(live_picture(host, viewer));
}

TEST_F(Session, SystemKeysGoToTheHostAndNoneStaysHeldWhenTheWindowCloses) {
  host.choose(MenuItem::Pair);
  ASSERT_TRUE(wait_until([&] { return host.window(HostPc::Page::Invite).has_focus; }));
  user.press("alt+F4");
  EXPECT_TRUE(host.window_closes());

  hold_a_key();
  EXPECT_EQ(viewer.quit(), 0);
  // Well before silence would tell the host.
  EXPECT_TRUE(host_has_held(false, 15s));
}

TEST_F(Session, ASecondViewerTakesOverAndTheFirstCanTakeItBack) {
  ViewerPc tablet(internet.add_machine(router), {.name = "Tablet"});
  tablet.start();
  host.choose(MenuItem::Pair);
  tablet.paste_link(host.read_link());

  hold_a_key();
  tablet.user().click("Pair");
  host.allow();
  EXPECT_TRUE(live_picture(host, tablet));
  EXPECT_TRUE(host_has_held(false));
  EXPECT_TRUE(user.sees("Disconnected from “Test PC”"));
  EXPECT_TRUE(user.sees("Another device (Tablet) took control of this computer"));

  user.release("F9");
  user.click("Reconnect");
  EXPECT_TRUE(live_picture(host, viewer));
  EXPECT_TRUE(tablet.user().sees("Another device (Laptop) took control of this computer"));
}

TEST_F(Session, ForgettingTheViewerEndsItAndKeepsTheViewerOut) {
  hold_a_key();
  host.choose(MenuItem::ForgetAll);
  host.answer_question(true);
  EXPECT_TRUE(user.sees("“Test PC” closed the connection."));
  EXPECT_TRUE(host_has_held(false));

  user.release("F9");
  user.click("Try Again");
  EXPECT_TRUE(user.sees("The computer refused the connection."));
}

TEST_F(Session, ThePictureAndThePointerFollowAChangeOfResolution) {
  host.display().shrink_to(800, 600);
  const auto smaller = live_picture(host, viewer);
  ASSERT_TRUE(smaller);
  EXPECT_NEAR(smaller->area.width, smaller->area.height * 4 / 3, 4);
  EXPECT_TRUE(wait_until([&] { return !user.read().contains(plain_text("stream its screen")); }));

  InputRecorder input(host.display());
  const Point spot{700, 450};
  user.click(smaller->showing(spot));
  EXPECT_THAT(received(input, "button up"), testing::Contains(IsAt("button down 1", spot)));
}

TEST_F(Session, AKilledViewerLeavesNothingHeldWithinSecondsAndCanComeBack) {
  const InputRecorder input(host.display());
  user.move_to(picture.area.middle());
  user.hold(Button::Left);
  user.hold("F9");
  // The button alone would count as held: the key must have arrived too before the viewer dies.
  ASSERT_TRUE(wait_until([&] { return std::ranges::count(input.events(), "key down F9") > 0; }));
  viewer.process().send_signal(SIGKILL);
  EXPECT_TRUE(wait_until([&] { return !input.anything_held(); }, kReleaseLimit));

  user.release("F9");
  user.release(Button::Left);
  viewer.start();
  user.click("Connect");
  EXPECT_TRUE(live_picture(host, viewer));
  // The key was not typed on meanwhile.
  const std::vector<std::string> events = input.events();
  const auto released = std::ranges::find(events, "key up F9");
  ASSERT_NE(released, events.end());
  EXPECT_EQ(std::count(released, events.end(), "key down F9"), 0);
}

TEST_F(Session, AKilledHostLeavesNothingHeldAndCanComeBack) {
  user.move_to(picture.area.middle());
  user.hold(Button::Left);
  hold_a_key();
  host.process().send_signal(SIGKILL);
  EXPECT_TRUE(host_has_held(false));

  user.release("F9");
  user.release(Button::Left);
  ASSERT_TRUE(user.sees("The connection to the computer was lost.", kSilenceLimit));
  host.start();
  user.click("Try Again");
  EXPECT_TRUE(live_picture(host, viewer));
}

}  // namespace
}  // namespace velmorak::test
