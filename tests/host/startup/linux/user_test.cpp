#include <gmock/gmock.h>
#include <signal.h>

#include "base/text.h"
#include "host/startup/linux/each_build.h"
#include "proto/pairing_link.h"
#include "support/input_recorder.h"
#include "support/rgb_image.h"
#include "support/test_viewer.h"

namespace velmorak::host {
namespace {

using test::HostPc;
using test::TestViewer;
using Button = HostPc::Button;
using MenuItem = HostPc::MenuItem;
using Page = HostPc::Page;
namespace output = viewer::output;

void ask_by_code(TestViewer& viewer, const HostPc& pc) {
  viewer.pair_by_code(pc.loopback_address());
  ASSERT_TRUE(viewer.next<output::PairCode>());
  viewer.confirm_code();
  pc.window(Page::CodePrompt);
}

void pair_by_code(TestViewer& viewer, const HostPc& pc) {
  ask_by_code(viewer, pc);
  pc.allow();
  ASSERT_TRUE(viewer.next<output::Displays>());
  ASSERT_TRUE(pc.window_closes());
}

bool is_turned_away(TestViewer& viewer) {
  return !viewer.next<output::Displays>() && viewer.wait_for_end().has_value();
}

class HostUser : public EachBuild {};
RUN_FOR_EACH_BUILD(HostUser);

TEST_P(HostUser, ScansTheQrCodeAllowsTheDeviceAndSeesTheSecondPage) {
  HostPc pc({.build = GetParam(), .height = 1000, .dpi = 144, .spanish = true});
  pc.start({});
  const std::string link = pc.read_link();
  EXPECT_TRUE(pc.logs("onboarding started lang=Es"));

  TestViewer viewer("Ana's phone");
  viewer.pair_by_link(link);
  pc.window(Page::LinkPrompt);
  pc.allow();
  EXPECT_TRUE(viewer.next<output::Paired>());
  EXPECT_TRUE(pc.logs("status=\"Connected: Ana's phone\""));

  constexpr std::uint32_t kBadgeFill = 0xE4F2E7;
  EXPECT_TRUE(test::wait_until([&] {
    const auto page = pc.window(Page::Onboarding);
    return screenshot_of(pc.display()).shows(page.x + 58, page.y + 69, kBadgeFill);
  }));
  pc.click(Button::GetStarted);
  EXPECT_TRUE(pc.window_closes());
  EXPECT_FALSE(pc.log().contains(proto::parse_pairing_link(link)->token));

  pc.choose(MenuItem::Quit);
  EXPECT_EQ(pc.process().wait(), 0);
  EXPECT_EQ(viewer.wait_for_end().value().error().kind, viewer::SessionError::Kind::Closed);
  EXPECT_FALSE(pc.log().contains("timed out"));

  pc.start({});
  viewer.connect(pc.loopback_address());
  EXPECT_TRUE(viewer.next<output::Displays>());
  EXPECT_FALSE(pc.log().contains("pairing window open"));
}

TEST_P(HostUser, AdmitsADeviceOnlyWithADeliberateAllow) {
  HostPc pc({.build = GetParam()});
  pc.start();
  TestViewer viewer;

  ask_by_code(viewer, pc);
  pc.click(Button::Deny);
  EXPECT_TRUE(is_turned_away(viewer));
  ASSERT_TRUE(pc.window_closes());

  ask_by_code(viewer, pc);
  pc.press("Tab");
  pc.press("Return");
  EXPECT_TRUE(pc.logs("decision=Deny", 2));
  EXPECT_TRUE(is_turned_away(viewer));
  ASSERT_TRUE(pc.window_closes());

  // The prompt cannot be older than the request, however slow this machine is.
  const Instant asked = Clock::now();
  ask_by_code(viewer, pc);
  pc.allow();
  EXPECT_GE(Clock::now() - asked, 1s);
  EXPECT_TRUE(viewer.next<output::Displays>());
}

TEST_P(HostUser, TurnsRequestsOffAndForgetsDevices) {
  HostPc pc({.build = GetParam()});
  pc.start();
  TestViewer viewer;
  pair_by_code(viewer, pc);

  pc.choose(MenuItem::PairingSwitch);
  EXPECT_TRUE(pc.logs("pair requests from the local network allowed=false"));
  EXPECT_TRUE(exists(pc.data_folder() / "pair-requests.off"));

  pc.choose(MenuItem::ForgetAll);
  pc.answer_question(false);
  viewer.connect(pc.loopback_address());
  EXPECT_TRUE(viewer.next<output::Displays>());

  pc.choose(MenuItem::ForgetAll);
  pc.answer_question(true);
  EXPECT_TRUE(viewer.wait_for_end());
  viewer.pair_by_code(pc.loopback_address());
  EXPECT_TRUE(is_turned_away(viewer));
  EXPECT_TRUE(pc.logs("unknown peer, no pairing offer or request"));
}

TEST_P(HostUser, CopiesALinkThatEndsWithItsWindow) {
  HostPc pc({.build = GetParam()});
  pc.start();
  TestViewer viewer;
  pair_by_code(viewer, pc);

  pc.choose(MenuItem::Pair);
  const std::string link = pc.read_link();
  pc.click(Button::CopyLink);
  EXPECT_TRUE(test::wait_until([&] { return pc.clipboard() == link; }));

  pc.close_window();
  EXPECT_TRUE(test::wait_until([&] { return pc.clipboard() == ""; }));
  TestViewer late;
  late.pair_by_link(link);
  EXPECT_TRUE(is_turned_away(late));
}

TEST(WindowsHostUser, PairsWithoutMediaFoundationAndSaysWhyItCannotStream) {
  SKIP_WITHOUT_WINDOWS_PROGRAM("velmorak-host");
  HostPc pc({.build = test::Build::Windows, .media_foundation = false});
  pc.start();
  TestViewer viewer;
  pair_by_code(viewer, pc);

  viewer.select_display(1);
  EXPECT_EQ(viewer.next<output::Notice>(),
            output::Notice{"The PC can't stream its screen: this Windows has no Media Foundation"});
  EXPECT_TRUE(pc.logs("install the Media Feature Pack"));
}

TEST(LinuxHostUser, IsAskedOnlyOnceAtATimeWhetherToForget) {
  HostPc pc;
  pc.start();
  unsigned long question = 0;
  for (int asked = 0; asked < 2; ++asked) {
    pc.choose(MenuItem::ForgetAll);
    ASSERT_TRUE(test::wait_until([&] {
      return std::ranges::any_of(visible_windows(pc.display()), [&](const auto& window) {
        return window.has_focus && window.title == "Fenwiq" &&
               std::exchange(question, window.id) != window.id;
      });
    }));
  }
  pc.answer_question(false);
}

TEST(LinuxHostUser, CanQuitWhileTheCaptureThreadIsStuck) {
  const test::TempFolder folder;
  const std::string unread_pipe = folder / "dump";
  test::output_of({{"mkfifo", unread_pipe}});
  HostPc pc;
  pc.start({"--background", "--dump-h264", unread_pipe});
  TestViewer viewer;
  pair_by_code(viewer, pc);

  pc.choose(MenuItem::Quit);
  EXPECT_EQ(pc.process().wait(), 0);
  EXPECT_TRUE(pc.logs("exiting without it"));
}

TEST(LinuxHostUser, QuitsInTimeWhileAViewerFloodsItWithText) {
  // The host gives its network and its runtime 5 s to stop, and typing none.
  constexpr auto kShutdownLimit = 10s;
  HostPc pc;
  pc.start();
  TestViewer viewer;
  pair_by_code(viewer, pc);
  const test::InputRecorder typed(pc.display());
  for (int i = 0; i < 1500; ++i) viewer.send(proto::Text{std::string(16000, 'x')});
  ASSERT_TRUE(test::wait_until([&] { return !typed.text().empty(); }));

  pc.process().send_signal(SIGINT);
  EXPECT_EQ(pc.process().wait(kShutdownLimit), 0);
  EXPECT_TRUE(pc.logs("input comes faster than the PC takes it, dropping some"));
}

TEST(LinuxHostUser, LetsGoOfAKeyOrAButtonAtOnceAfterABurstOfMoves) {
  // As a page sends them after a stall of a second or two, on a fast mouse.
  constexpr int kBurst = 300;
  constexpr auto kPrompt = 1s;
  HostPc pc;
  pc.start();
  TestViewer viewer;
  pair_by_code(viewer, pc);
  const test::InputRecorder input(pc.display());
  const auto seen = [&](std::string_view event) {
    return std::ranges::any_of(input.events(),
                               [&](const std::string& each) { return each.starts_with(event); });
  };
  const auto send_around = [&](const proto::Message& press, const proto::Message& release) {
    viewer.send(press);
    for (int i = 0; i < kBurst; ++i) viewer.send(proto::PointerMove{0.5F, float(i) / kBurst});
    viewer.send(release);
  };

  constexpr std::uint16_t kA = 0x04;
  send_around(proto::Key{kA, true}, proto::Key{kA, false});
  EXPECT_TRUE(test::wait_until([&] { return seen("key up a"); }, kPrompt));

  send_around(proto::PointerButton{proto::Button::Left, true},
              proto::PointerButton{proto::Button::Left, false});
  EXPECT_TRUE(test::wait_until([&] { return seen("button up 1"); }, kPrompt));
  viewer.send(proto::PointerMove{0.1F, 0.1F});
  ASSERT_TRUE(test::wait_until([&] {
    return input.pointer() == test::InputRecorder::Point{128, 80};
  }));
  EXPECT_FALSE(input.anything_held());
}

TEST(LinuxHostUser, GetsAClickAndAKeyRightBehindABurstOfScrolling) {
  // A touchpad's gesture through a stall of the network, all delivered when the path comes back.
  constexpr auto kPrompt = 1500ms;
  // Two wheel units a point: a notch each 60 scrolls.
  constexpr int kScrollsANotch = 60;
  const struct {
    int moves;
    int scrolls;
    // A move before each scroll, as when the wheel turns while the mouse moves.
    bool interleaved = false;
  } kBursts[] = {{0, 300}, {300, 300}, {0, 1000}, {300, 300, true}};
  HostPc pc;
  pc.start();
  TestViewer viewer;
  pair_by_code(viewer, pc);
  test::InputRecorder input(pc.display());

  for (const auto& [moves, scrolls, interleaved] : kBursts) {
    SCOPED_TRACE(
        fmt::format("{} moves, {} scrolls{}", moves, scrolls, interleaved ? ", interleaved" : ""));
    const auto move = [&](int i) { viewer.send(proto::PointerMove{0.5F, float(i) / moves}); };
    if (!interleaved) {
      for (int i = 0; i < moves; ++i) move(i);
    }
    for (int i = 0; i < scrolls; ++i) {
      using enum proto::ScrollPhase;
      if (interleaved) move(i);
      viewer.send(proto::Scroll{{.dx = 0, .dy = 1, .phase = i == 0 ? Began : Changed}});
    }
    constexpr std::uint16_t kA = 0x04;
    constexpr std::uint16_t kShift = 0xE1;
    for (const proto::Message& message : std::vector<proto::Message>{
             proto::Key{kShift, true}, proto::Key{kA, true, proto::Modifiers::kShift},
             proto::Key{kA, false}, proto::Key{kShift, false},
             proto::PointerButton{proto::Button::Left, true},
             proto::PointerButton{proto::Button::Left, false}}) {
      viewer.send(message);
    }
    const Instant sent = Clock::now();
    const bool arrived = test::wait_until(
        [&] {
          const auto events = input.events();
          return !events.empty() && events.back().starts_with("button up 1");
        },
        kPrompt);

    std::vector<std::string> others = input.events();
    const auto wheel = std::erase(others, "wheel up");
    EXPECT_TRUE(arrived) << fmt::format("{} notches and {} after {} ms", wheel,
                                        fmt::join(others, ", "), (Clock::now() - sent) / 1ms);
    EXPECT_EQ(wheel, scrolls / kScrollsANotch);
    std::erase_if(others, [](const std::string& event) { return event.starts_with("button"); });
    EXPECT_THAT(others, testing::ElementsAre("key down Shift_L", "key down a", "key up a",
                                             "key up Shift_L"));
    ASSERT_TRUE(test::wait_until([&] { return !input.anything_held(); }));
    input.clear();
  }
}

// The viewer holds a key and a button and sends five thousand characters that the PC's layout
// lacks, some 16 KiB, which take many seconds to type.
class LinuxHostTypist : public testing::Test {
 protected:
  LinuxHostTypist() {
    pc_.start();
    pair_by_code(viewer_, pc_);
    // Only now, since it takes the focus from the host's window.
    input_.emplace(pc_.display());
    constexpr char32_t kFirst = U'\u4E00';
    std::u32string text;
    for (char32_t c = kFirst; text.size() < 5461; ++c) text += c;
    viewer_.send(proto::PointerButton{proto::Button::Left, true});
    viewer_.send(proto::Key{kA, true});
    viewer_.send(proto::Text{to_utf8(text)});
    EXPECT_TRUE(test::wait_until([&] { return typed() > 0 && input_->anything_held(); }));
  }

  // The characters of the text that the PC has received; the held key may repeat meanwhile.
  std::size_t typed() const {
    return std::ranges::count_if(to_utf32(input_->text()), [](char32_t c) { return c > 0x7F; });
  }

  // The viewer, which may have to connect again, presses Z, which comes right after what was
  // typed until then; the characters typed since `mark`.
  std::size_t typed_until_z(std::size_t mark) {
    constexpr std::uint16_t kZ = 0x1D;
    viewer_.send(proto::Key{kZ, true});
    viewer_.send(proto::Key{kZ, false});
    EXPECT_TRUE(
        test::wait_until([&] { return std::ranges::count(input_->events(), "key up z") > 0; }));
    return typed() - mark;
  }

  static constexpr std::uint16_t kA = 0x04;
  // However the text was split for typing.
  static constexpr std::size_t kAFewDozen = 48;

  HostPc pc_;
  TestViewer viewer_;
  std::optional<test::InputRecorder> input_;
};

TEST_F(LinuxHostTypist, StopsTypingAndLetsGoAtOnceWhenTheViewerCloses) {
  const std::size_t typed_when_closing = typed();
  const Instant closing = Clock::now();
  viewer_.close();
  ASSERT_TRUE(test::wait_until([&] { return !input_->anything_held(); }));
  EXPECT_LE(Clock::now() - closing, 1s) << (Clock::now() - closing) / 1ms << " ms";

  viewer_.connect(pc_.loopback_address());
  ASSERT_TRUE(viewer_.next<output::Displays>());
  EXPECT_LE(typed_until_z(typed_when_closing), kAFewDozen);
}

TEST_F(LinuxHostTypist, StopsTypingAndLetsGoOnceTheViewerFallsSilent) {
  // Its last word came before this, and the host lets go 3 s after it.
  constexpr auto kLetGo = 3500ms;
  const auto port = pc_.loopback_address().direct.begin()->port;
  const auto shell = [](const std::string& script) { test::output_of({{"sh", "-c", script}}); };
  shell(
      fmt::format("nft add table inet silence && nft add chain inet silence in "
                  "'{{ type filter hook input priority 0; }}' && "
                  "nft add rule inet silence in udp dport {} drop",
                  port));
  const Instant silenced = Clock::now();
  ASSERT_TRUE(test::wait_until([&] { return !input_->anything_held(); }));
  EXPECT_LE(Clock::now() - silenced, kLetGo) << (Clock::now() - silenced) / 1ms << " ms";
  const std::size_t typed_when_let_go = typed();

  // Once the path comes back, so does the viewer, whose connection has not timed out.
  shell("nft delete table inet silence");
  EXPECT_LE(typed_until_z(typed_when_let_go), kAFewDozen);
}

TEST(LinuxHostUser, KeepsWhatWasCopiedAfterTheLink) {
  HostPc pc;
  pc.start();
  TestViewer viewer;
  pair_by_code(viewer, pc);
  pc.choose(MenuItem::Pair);
  pc.click(Button::CopyLink);
  ASSERT_TRUE(pc.logs("invite link copied"));

  const test::ChildProcess editor(
      pc.display().command({{"sh", "-c", "printf other | xclip -selection clipboard -quiet"}}));
  ASSERT_TRUE(test::wait_until([&] { return pc.clipboard() == "other"; }));
  pc.close_window();
  ASSERT_TRUE(pc.window_closes());
  EXPECT_TRUE(test::wait_until([&] { return pc.clipboard() == "other"; }));
}

TEST(LinuxHostUser, IsTheOnlyOneToSeeTheQrCode) {
  HostPc pc;
  pc.start();
  TestViewer viewer;
  pair_by_code(viewer, pc);
  pc.choose(MenuItem::Pair);
  pc.read_link();
  const auto invite = pc.window(Page::Invite);

  // A new session begins with a picture of the screen as it is now.
  viewer.connect(pc.loopback_address());
  const auto streamed =
      test::last_picture_of(text_of(viewer.next<output::VideoFrame>().value().data));
  EXPECT_TRUE(screenshot_of(pc.display()).shows(invite.x + 8, invite.y + 200, 0xFFFFFF));
  EXPECT_TRUE(streamed.shows(invite.x + 8, invite.y + 200, 0x000000));
}

}  // namespace
}  // namespace velmorak::host
