#include "host/capture/displays.h"
#include "host/capture/duplication.h"
#include "host/capture/running_capture.h"
#include "host/capture/windows/pc_test.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace velmorak::host {
namespace {

using test::EncoderDouble;
using testing::ElementsAre;
using testing::HasSubstr;

using DesktopCapture = PcTest;

std::vector<int> images_of(RunningCapture& capture) {
  std::vector<int> images;
  for (const auto& frame : capture.frames()) images.push_back(frame.data.back());
  return images;
}

TEST_F(DesktopCapture, SendsEachNewImageOnceAndTheLastAgainForAKeyFrame) {
  pc_.hardware.lag = 1;
  const test::TempFolder folder;
  RunningCapture capture(BitrateController::kInitial, folder / "dump");
  ASSERT_TRUE(capture.wait_for_frames(1));
  pc_.desktop.move_pointer();
  ASSERT_TRUE(test::wait_until([&] { return pc_.desktop.is_caught_up(); }));
  const std::uint64_t before = unix_time_micros();
  pc_.desktop.present();
  ASSERT_TRUE(capture.wait_for_frames(2));
  capture.shared().bitrate = 4'000'000;
  capture.shared().force_keyframe = true;
  ASSERT_TRUE(capture.wait_for_frames(3));
  capture.stop();

  EXPECT_THAT(images_of(capture), ElementsAre(1, 2, 2));
  EXPECT_GE(capture.frames()[1].header.pts_micros, before);
  Bytes keyframe = EncoderDouble::made_up_header(0);
  append(keyframe, EncoderDouble::made_up_slice(2, true));
  EXPECT_EQ(capture.frames()[2].data, keyframe);
  EXPECT_THAT(pc_.hardware.calls, testing::Contains("bit rate 4000000"));
  EXPECT_EQ(test::file_contents(folder / "dump"), capture.stream());
  EXPECT_THAT(log_.text(), HasSubstr("video: capture to encoded"));
}

TEST_F(DesktopCapture, OutlastsALostDuplicationAndAnswersRequestsMeanwhile) {
  RunningCapture capture;
  ASSERT_TRUE(capture.wait_for_frames(1));
  pc_.desktop.interrupt(DXGI_ERROR_UNSUPPORTED);
  pc_.desktop.present();
  ASSERT_TRUE(test::wait_until([&] { return pc_.desktop.refusals() >= 2; }));
  capture.shared().force_keyframe = true;
  ASSERT_TRUE(capture.wait_for_frames(2));
  pc_.desktop.resume();
  ASSERT_TRUE(capture.wait_for_frames(3));
  capture.stop();

  EXPECT_THAT(images_of(capture), ElementsAre(1, 1, 2));
  for (const char* event : {"lost, reopening", "unavailable, retrying: ", "restored"}) {
    EXPECT_EQ(log_.count(fmt::format("desktop duplication {}", event)), 1) << event;
  }
}

TEST_F(DesktopCapture, ANewSizeEndsItAndTheNextCaptureHasThatSize) {
  RunningCapture capture;
  ASSERT_TRUE(capture.wait_for_frames(1));
  pc_.desktop.change_mode({3440, 1440});
  EXPECT_EQ(
      capture.wait_for_notice(),
      (StreamNotice{"The PC can't stream its screen: the display changed to 3440x1440", true}));

  EXPECT_TRUE(RunningCapture().wait_for_frames(1));
  EXPECT_THAT(log_.text(),
              HasSubstr("width=3440 height=1440 encoded_width=2560 encoded_height=1070"));
}

TEST_F(DesktopCapture, WaitsForAFirstDuplicationOnlyWhileThatMayStillCome) {
  pc_.desktop.interrupt(DXGI_ERROR_UNSUPPORTED);
  EXPECT_FALSE(RunningCapture().wait_for_notice().value().keep_display);
  EXPECT_EQ(pc_.desktop.refusals(), 1);

  pc_.desktop.interrupt(E_ACCESSDENIED);
  {
    RunningCapture capture;
    ASSERT_TRUE(test::wait_until([&] { return pc_.desktop.refusals() >= 3; }));
    pc_.desktop.resume();
    EXPECT_TRUE(capture.wait_for_frames(1));
    EXPECT_EQ(log_.count("desktop duplication unavailable, retrying: "), 1);
  }

  pc_.desktop.interrupt(DXGI_ERROR_SESSION_DISCONNECTED);
  const auto shared = std::make_shared<VideoShared>(0, OneShotSender<StreamNotice>{});
  const auto open = [&](DuplicationRetries retries) {
    return Duplication::open(*open_screen().value(), FrameSink(shared, 1), retries).error().text;
  };
  EXPECT_THAT(open({.pause = 1ms, .first_opening_limit = 20ms}), HasSubstr("0x887A0028"));
  shared->stop = true;
  EXPECT_THAT(open({.first_opening_limit = 1h}), HasSubstr("0x887A0028"));
}

TEST_F(DesktopCapture, AFailingEncoderOrAnImageOfAnotherShapeEndsItWithANotice) {
  pc_.hardware.silent_after = 1;
  RunningCapture capture;
  ASSERT_TRUE(capture.wait_for_frames(1));
  pc_.desktop.present();
  EXPECT_EQ(
      capture.wait_for_notice(),
      (StreamNotice{"The PC can't stream its screen: the H.264 encoder stopped answering", true}));
  EXPECT_THAT(log_.text(),
              HasSubstr("video: the H.264 encoder stopped answering (0x80004005) display=1"));

  pc_.desktop.change_mode({180, 320}, true);
  EXPECT_THAT(RunningCapture().wait_for_notice().value().text,
              HasSubstr("the desktop image is 320x180 on a display of 180x320"));
}

// Sees the input that reaches the system, as long as this thread pumps its messages.
class MouseWatch {
 public:
  MouseWatch() { moves_.clear(); }
  MouseWatch(const MouseWatch&) = delete;
  MouseWatch& operator=(const MouseWatch&) = delete;
  ~MouseWatch() { UnhookWindowsHookEx(hook_); }

  static std::vector<std::string> moves_until(const auto& condition) {
    EXPECT_TRUE(test::wait_until([&] {
      for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
      }
      return condition();
    }));
    return moves_;
  }

 private:
  static LRESULT CALLBACK on_mouse(int code, WPARAM message, LPARAM data) {
    const auto& mouse = *reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    if (message == WM_MOUSEMOVE) {
      moves_.push_back(fmt::format("{}{},{}", mouse.flags & LLMHF_INJECTED ? "injected " : "",
                                   mouse.pt.x, mouse.pt.y));
    }
    return CallNextHookEx(nullptr, code, message, data);
  }

  static inline std::vector<std::string> moves_;
  HHOOK hook_ = SetWindowsHookExW(WH_MOUSE_LL, on_mouse, GetModuleHandleW(nullptr), 0);
};

TEST_F(DesktopCapture, WakesTheDisplayWithAMoveThatLeavesThePointerWhereItIs) {
  // Wine has its own idea of the place until it is told one.
  ASSERT_TRUE(SetCursorPos(100, 50));
  const MouseWatch watch;
  RunningCapture capture;
  const auto moves = MouseWatch::moves_until([&] { return capture.frames().size() >= 1; });
  capture.stop();

  POINT after{};
  ASSERT_TRUE(GetCursorPos(&after));
  EXPECT_THAT(moves, ElementsAre(testing::StartsWith("injected ")));
  EXPECT_EQ(fmt::format("{},{}", after.x, after.y), "100,50");
  EXPECT_EQ(log_.count("keeping the display on failed") + log_.count("waking the display failed"),
            0);
}

TEST(WindowsDisplays, ThePrimaryMonitorIsTheOnlyOneListed) {
  const auto metric = [](int index) { return static_cast<std::uint32_t>(GetSystemMetrics(index)); };
  EXPECT_THAT(list_displays(), ElementsAre(proto::DisplayInfo{1, "Display", metric(SM_CXSCREEN),
                                                              metric(SM_CYSCREEN), 1, true}));
  EXPECT_FALSE(is_per_monitor_dpi_aware()) << "a test has no manifest";
}

}  // namespace
}  // namespace velmorak::host
