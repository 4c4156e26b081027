#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "host/capture/capture_thread.h"
#include "host/capture/displays.h"
#include "host/send_input/input_thread.h"
#include "host/session/test_host.h"
#include "proto/ticket.h"
#include "support/input_recorder.h"
#include "support/network_namespace.h"
#include "support/rgb_image.h"
#include "support/screen_cover.h"
#include "support/test_viewer.h"

// The real viewer core against the host with its real capture, encoder and input, on an X server.

namespace velmorak::host {
namespace {

namespace output = viewer::output;
using enum viewer::SessionError::Kind;
using test::TestViewer;

constexpr proto::Key kHoldShift{0xE1, true};
// The mean difference of two pictures that compression explains.
constexpr double kAlike = 2;

std::ptrdiff_t thread_count() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
}

// A viewer with the stream that it has been given so far.
struct Watcher : TestViewer {
  using TestViewer::TestViewer;

  // Whether the stream comes to show the display as it is now.
  bool sees(const test::VirtualDisplay& display) {
    const test::RgbImage screen = test::screenshot_of(display);
    while (const auto frame = next<output::VideoFrame>()) {
      stream += text_of(frame->data);
      const auto is_frame = [](const auto& any) {
        return std::holds_alternative<output::VideoFrame>(any);
      };
      if (std::ranges::any_of(unread(), is_frame)) continue;
      picture = test::last_picture_of(stream);
      if (test::mean_difference(picture, screen) < kAlike) return true;
    }
    return false;
  }

  viewer::SessionError error() { return wait_for_end().value().error(); }

  std::string stream;
  test::RgbImage picture;
};

class RemoteControl : public testing::Test {
 protected:
  RemoteControl() {
    display_.make_default();
    host_.config.list_displays = list_displays;
    host_.config.video_thread_entry = video_thread_entry(std::nullopt);
    host_.config.input_sink = input_.sink();
    host_.start();
    screen_.show_text(0);
  }

  void connect(Watcher& viewer) {
    host_.approve(viewer.id());
    viewer.connect(host_.addr());
    ASSERT_TRUE(viewer.next<output::Displays>());
  }

  void hold_shift(Watcher& viewer) {
    viewer.send(kHoldShift);
    ASSERT_TRUE(test::wait_until([&] { return recorder_.anything_held(); }));
  }

  bool keys_are_released() {
    return test::wait_until([&] { return !recorder_.anything_held(); });
  }

  test::NetworkNamespace network_;
  test::NetworkNamespace::Visit visit_ = network_.enter();
  test::VirtualDisplay display_{{.width = 640, .height = 480}};
  test::ScreenCover screen_{display_};
  test::InputRecorder recorder_{display_};
  InputThread input_;
  TestHost host_;
  Watcher viewer_{"Laptop"};
};

TEST_F(RemoteControl, ViewerPairedByLinkSeesTheScreenInItsColoursAndWorksIt) {
  constexpr std::array kColours = {0xFF0000U, 0x00FF00U, 0x0000FFU, 0x000000U, 0xC08040U};
  for (int i = 0; const auto colour : kColours) screen_.fill(128 * i++, 0, 128, 128, colour);

  viewer_.pair_by_link(proto::build_pairing_link(host_.shared().new_pairing_invite()));
  host_.next_prompt().answer.send(PairingAnswer::Allow);
  EXPECT_EQ(viewer_.next<output::Paired>().value().name, "Office PC");
  EXPECT_EQ(viewer_.next<output::Displays>().value().list.at(0).pixel_width, 640);

  ASSERT_TRUE(viewer_.sees(display_));
  for (int i = 0; const auto colour : kColours) {
    EXPECT_TRUE(viewer_.picture.shows(128 * i++ + 64, 64, colour)) << std::hex << colour;
  }
  screen_.show_text(7);
  ASSERT_GT(test::mean_difference(viewer_.picture, test::screenshot_of(display_)), 4 * kAlike);
  EXPECT_TRUE(viewer_.sees(display_));

  for (const proto::Message& message : std::vector<proto::Message>{
           proto::PointerMove{0.5F, 0.25F}, proto::PointerButton{proto::Button::Left, true},
           proto::PointerButton{proto::Button::Left, false}, proto::Scroll{{0, -60}}, kHoldShift,
           proto::Text{"¡Hola, 世界!"}}) {
    viewer_.send(message);
  }
  EXPECT_TRUE(test::wait_until([&] { return recorder_.text() == "¡Hola, 世界!"; }));
  std::vector<std::string> events = recorder_.events();
  events.resize(4);
  EXPECT_THAT(events, testing::ElementsAre("button down 1 at 320,120", "button up 1 at 320,120",
                                           "wheel down", "key down Shift_L"));
}

TEST_F(RemoteControl, ViewerPairedByCodeComesBackByItsTicketAfterARestart) {
  viewer_.pair_by_code(host_.addr());
  PairingPromptRequest prompt = host_.next_prompt();
  EXPECT_EQ(prompt.code, viewer_.next<output::PairCode>().value().code);
  prompt.answer.send(PairingAnswer::Allow);
  viewer_.confirm_code();
  const std::string ticket = viewer_.next<output::Paired>().value().ticket;
  ASSERT_TRUE(viewer_.sees(display_));
  hold_shift(viewer_);

  host_.start();
  EXPECT_EQ(viewer_.error().kind, Closed);
  EXPECT_TRUE(keys_are_released());

  screen_.show_text(7);
  viewer_.connect(proto::parse_ticket(ticket).value());
  EXPECT_TRUE(viewer_.sees(display_));
  EXPECT_FALSE(host_.has_prompt());
}

TEST_F(RemoteControl, SecondViewerTakesOverTheScreenButNotTheHeldKeys) {
  connect(viewer_);
  ASSERT_TRUE(viewer_.sees(display_));
  hold_shift(viewer_);

  Watcher second("Tablet");
  connect(second);
  EXPECT_EQ(viewer_.error(), (viewer::SessionError{TakenOver, "Tablet"}));
  EXPECT_TRUE(keys_are_released());
  EXPECT_TRUE(second.sees(display_));
}

TEST_F(RemoteControl, PauseReleasesTheKeysAndResumeShowsWhatChangedMeanwhile) {
  connect(viewer_);
  ASSERT_TRUE(viewer_.sees(display_));
  hold_shift(viewer_);
  viewer_.send(proto::Pause{});
  EXPECT_TRUE(host_.shows("Paused: Laptop"));
  EXPECT_TRUE(keys_are_released());

  screen_.show_text(7);
  viewer_.send(proto::Resume{});
  EXPECT_TRUE(viewer_.sees(display_));
}

TEST_F(RemoteControl, ForgottenViewerIsCutOffForGoodAndLeavesNoThread) {
  const auto idle_threads = thread_count();
  connect(viewer_);
  ASSERT_TRUE(viewer_.sees(display_));
  hold_shift(viewer_);

  host_.shared().forget_all();
  EXPECT_TRUE(viewer_.error().admitted);
  EXPECT_TRUE(keys_are_released());
  EXPECT_TRUE(test::wait_until([&] { return thread_count() <= idle_threads; }));

  host_.start();
  viewer_.pair_by_code(host_.addr());
  host_.next_prompt().answer.send(PairingAnswer::Deny);
  EXPECT_FALSE(viewer_.error().admitted);
}

TEST_F(RemoteControl, KeyFrameThatIsLostOnAStillScreenIsSentAgain) {
  host_.approve(viewer_.id());
  // Drops one full packet of the first picture. Loopback would carry a whole burst as one.
  network_.shell(fmt::format(
      "ip link set lo gso_max_segs 1 && nft add table inet loss && "
      "nft add chain inet loss in '{{ type filter hook input priority 0; }}' && "
      "nft add rule inet loss in udp sport {} udp length 1100-1199 numgen inc mod 1000000 == 5 "
      "counter drop",
      host_.addr().direct.begin()->port));

  viewer_.connect(host_.addr());
  EXPECT_TRUE(viewer_.sees(display_));
  EXPECT_THAT(network_.shell("nft list table inet loss"), testing::HasSubstr("packets 1 "));
}

}  // namespace
}  // namespace velmorak::host
