#include "host/send_input/input_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <map>

#include "host/send_input/injector.h"
#include "host/send_input/keys.h"
#include "support/wait.h"

namespace velmorak::host {
namespace {

using proto::Button, proto::PointerButton;
using testing::ElementsAre;

// Notes all input on its way into the system, with the low-level hooks, and lets none of it
// through.
class InputThreadTest : public testing::Test {
 protected:
  InputThreadTest() { seen_.clear(); }
  ~InputThreadTest() override {
    stop();
    UnhookWindowsHookEx(keyboard_);
    UnhookWindowsHookEx(mouse_);
  }

  void send(const std::vector<proto::Message>& messages) {
    for (const proto::Message& message : messages) thread_->sink()(Inject{message, true});
  }

  static std::vector<std::string> events(std::size_t count) {
    EXPECT_TRUE(pump_until([count] { return seen_.size() >= count; }));
    return seen_;
  }

  // The hooks run on this thread, so it has to go on pumping while the input thread ends.
  void stop() {
    std::atomic<bool> stopped = false;
    const std::jthread stopper([&] {
      thread_.reset();
      stopped = true;
    });
    EXPECT_TRUE(pump_until([&] { return stopped.load(); }));
  }

 private:
  static bool pump_until(const auto& condition) {
    return test::wait_until([&] {
      for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
      }
      return condition();
    });
  }

  static LRESULT CALLBACK on_key(int, WPARAM message, LPARAM data) {
    const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
    const char* kind = key.vkCode == VK_PACKET ? "U" : key.flags & LLKHF_EXTENDED ? "E0" : "";
    const std::string name = key.vkCode == 0xE8 ? "tap" : fmt::format("{}{:X}", kind, key.scanCode);
    seen_.push_back((message == WM_KEYUP || message == WM_SYSKEYUP ? "-" : "+") + name);
    return 1;
  }

  static LRESULT CALLBACK on_mouse(int, WPARAM message, LPARAM data) {
    const auto& mouse = *reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    const short delta = GET_WHEEL_DELTA_WPARAM(mouse.mouseData);
    const std::map<WPARAM, std::string> names = {
        {WM_MOUSEMOVE, fmt::format("{},{}", mouse.pt.x, mouse.pt.y)},
        {WM_MOUSEWHEEL, fmt::format("wheel({})", delta)},
        {WM_MOUSEHWHEEL, fmt::format("hwheel({})", delta)},
        {WM_LBUTTONDOWN, "+left"},
        {WM_LBUTTONUP, "-left"},
        {WM_RBUTTONDOWN, "+right"},
        {WM_RBUTTONUP, "-right"},
        {WM_MBUTTONDOWN, "+middle"},
        {WM_MBUTTONUP, "-middle"}};
    seen_.push_back(names.at(message));
    return 1;
  }

  static inline std::vector<std::string> seen_;
  HHOOK keyboard_ = SetWindowsHookExW(WH_KEYBOARD_LL, on_key, GetModuleHandleW(nullptr), 0);
  HHOOK mouse_ = SetWindowsHookExW(WH_MOUSE_LL, on_mouse, GetModuleHandleW(nullptr), 0);
  std::optional<InputThread> thread_{std::in_place};
};

TEST_F(InputThreadTest, PointerButtonsAndWheelsReachTheSystem) {
  send({proto::PointerMove{0.25F, 0.5F}, PointerButton{Button::Right, true},
        PointerButton{Button::Middle, true}, PointerButton{Button::Right, false},
        proto::Scroll{{30, -60}}});
  const std::string place =
      fmt::format("{},{}", GetSystemMetrics(SM_CXSCREEN) / 4, GetSystemMetrics(SM_CYSCREEN) / 2);
  EXPECT_THAT(events(6),
              ElementsAre(place, "+right", "+middle", "-right", "wheel(-120)", "hwheel(-60)"));
}

TEST_F(InputThreadTest, KeysAndTextReachTheSystemAndTheEndReleasesWhatIsHeld) {
  send({proto::Text{"é\U0001F600"}, down(kAlt), down(kCommand), PointerButton{Button::Left, true}});
  events(9);
  stop();
  EXPECT_THAT(events(14), ElementsAre("+UE9", "-UE9", "+UD83D", "-UD83D", "+UDE00", "-UDE00", "+38",
                                      "+E05B", "+left", "-left", "+tap", "-tap", "-E05B", "-38"));
}

TEST_F(InputThreadTest, NumLockAndTheKoreanKeysReachTheSystemByItsOwnCodes) {
  send({down(kNumLock), up(kNumLock), down(kLang1), up(kLang1), down(kLang2), up(kLang2)});
  EXPECT_THAT(events(6), ElementsAre("+E045", "-E045", "+72", "-72", "+71", "-71"));
}

TEST_F(InputThreadTest, HeldKeyRepeatsUntilItIsReleased) {
  send({down(kUpArrow)});
  EXPECT_THAT(events(4), testing::Each("+E048"));
  send({up(kUpArrow)});
  stop();
  EXPECT_EQ(events(5).back(), "-E048");
}

TEST(RepeatSettings, FollowTheUsersKeyboardSettings) {
  const auto settings_at = [](UINT delay, UINT speed) {
    SystemParametersInfoW(SPI_SETKEYBOARDDELAY, delay, nullptr, 0);
    SystemParametersInfoW(SPI_SETKEYBOARDSPEED, speed, nullptr, 0);
    return keyboard_repeat_settings();
  };
  UINT delay = 0;
  UINT speed = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETKEYBOARDDELAY, 0, &delay, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETKEYBOARDSPEED, 0, &speed, 0));

  EXPECT_EQ(settings_at(3, 0), (RepeatSettings{1s, 400ms}));
  EXPECT_EQ(settings_at(0, 31), (RepeatSettings{250ms, 33'333'333ns}));
  settings_at(delay, speed);
}

}  // namespace
}  // namespace velmorak::host
