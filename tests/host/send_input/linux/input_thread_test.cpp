#include "host/send_input/input_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "base/text.h"
#include "common/key_table.h"
#include "common/linux/key_codes.h"
#include "host/send_input/injector.h"
#include "host/send_input/keys.h"
#include "support/input_recorder.h"
#include "support/log_capture.h"

namespace velmorak::host {
namespace {

using proto::Button, proto::PointerButton, proto::Text;
using testing::ElementsAre;

class InputThreadTest : public testing::Test {
 protected:
  InputThreadTest() {
    display_.make_default();
    sink_ = thread_.emplace().sink();
    // A slow machine must not make a key that is pressed briefly repeat.
    x("xset r off");
  }

  void send(const std::vector<proto::Message>& messages) {
    for (const proto::Message& message : messages) sink_(Inject{message, true});
  }

  std::vector<std::string> events(std::size_t count) {
    EXPECT_TRUE(test::wait_until([&] { return recorder_.events().size() >= count; }));
    return recorder_.events();
  }

  void expect_typed(const std::string& text) {
    EXPECT_TRUE(test::wait_until([&] { return recorder_.text() == text; })) << recorder_.text();
  }

  std::string x(const std::string& command) {
    return test::output_of(display_.command({{"sh", "-c", command}}));
  }

  test::VirtualDisplay display_{{.width = 800, .height = 600}};
  test::InputRecorder recorder_{display_};
  std::optional<InputThread> thread_;
  InputSink sink_;
};

TEST_F(InputThreadTest, ClicksAndWheelsArriveWhereThePointerIs) {
  send({proto::PointerMove{0.25F, 0.5F}, PointerButton{Button::Right, true},
        proto::PointerMove{1, 1}, PointerButton{Button::Right, false},
        PointerButton{Button::Middle, true},
        // Sixty points make a notch.
        proto::Scroll{{0, 40}}, proto::Scroll{{0, 40}}});
  // Scrolls that wait together add up, and these would cancel out.
  const std::pair<std::size_t, proto::Message> kLater[] = {
      {4, proto::Scroll{{0, -140}}}, {6, proto::Scroll{{60, 0}}}, {7, proto::Scroll{{-60, 0}}}};
  for (const auto& [after, scroll] : kLater) {
    events(after);
    send({scroll});
  }
  EXPECT_THAT(events(8), ElementsAre("button down 3 at 200,300", "button up 3 at 799,599",
                                     "button down 2 at 799,599", "wheel up", "wheel down",
                                     "wheel down", "wheel left", "wheel right"));
}

TEST_F(InputThreadTest, KeysArriveByTheirPlaceOnTheKeyboard) {
  send({down(kA, proto::Modifiers::kShift), up(kA), down(kUpArrow), down(kRightCommand)});
  EXPECT_THAT(events(6), ElementsAre("key down Shift_L", "key down a", "key up a", "key up Shift_L",
                                     "key down Up", "key down Super_R"));
  EXPECT_EQ(recorder_.text(), "A");
}

TEST_F(InputThreadTest, TextArrivesAsItIsWhateverTheLayoutCapsLockAndHeldKeys) {
  x("setxkbmap fr && xset r off");
  send({down(kCapsLock), up(kCapsLock), down(kB), down(kShift),
        Text{"Quiz ab: é ñÑ Ж 漢字 \U0001F600\t1\r\n"}, up(kShift), up(kB), down(kB)});
  expect_typed("BQuiz ab: é ñÑ Ж 漢字 \U0001F600\t1\nB");
}

TEST_F(InputThreadTest, TextOfMoreCharactersThanFreeKeysIsTypedAndTheLayoutRestored) {
  const std::string layout = x("xmodmap -pke");
  std::u32string text;
  for (char32_t c = U'一'; text.size() < 60; ++c) text += c;
  send({Text{to_utf8(text)}});

  // What an earlier batch reads as depends on how promptly the client was scheduled.
  EXPECT_THAT(events(2 * text.size()), testing::SizeIs(2 * text.size()));
  EXPECT_TRUE(to_utf32(recorder_.text()).ends_with(text.back()));
  thread_.reset();
  EXPECT_EQ(x("xmodmap -pke"), layout);
}

TEST_F(InputThreadTest, HeldKeyIsRepeatedByTheServerAlone) {
  EXPECT_EQ(keyboard_repeat_settings(), std::nullopt);
  x("xset r on r rate 50 50");
  send({down(kA)});
  EXPECT_THAT(events(5), testing::Each("key down a"));
  send({up(kA)});
  EXPECT_TRUE(test::wait_until([&] { return recorder_.events().back() == "key up a"; }));
}

TEST_F(InputThreadTest, ViewerThatFallsSilentLosesTheInputThatWaitsWithWhatItHolds) {
  // Each text of characters new to the layout takes a while to type.
  constexpr int kTexts = 256;
  constexpr int kCharacters = 20;
  send({down(kA)});
  for (int i = 0; i < kTexts; ++i) {
    std::u32string text;
    for (int c = 0; c < kCharacters; ++c)
      text += static_cast<char32_t>(U'一' + i * kCharacters + c);
    send({Text{to_utf8(text)}});
  }
  // And then the viewer says nothing.
  ASSERT_TRUE(test::wait_until([&] { return !recorder_.anything_held(); }));
  EXPECT_LT(to_utf32(recorder_.text()).size(), kTexts * kCharacters / 2);
}

TEST_F(InputThreadTest, LongTextStopsWithinAFewCharactersOfALetGoOrAStop) {
  // Some seconds of typing, since none of it is on the keyboard.
  std::u32string text;
  for (char32_t c = U'一'; text.size() < 2000; ++c) text += c;
  constexpr std::size_t kAFewDozen = 48;
  const auto typed = [&] {
    return std::ranges::count_if(to_utf32(recorder_.text()), [](char32_t c) { return c > 0x7F; });
  };
  const std::function<void()> cuts[] = {
      [&] { sink_(ReleaseAll{}); },
      [&] {
        thread_.reset();
        sink_ = thread_.emplace().sink();
      },
  };
  for (const auto& cut : cuts) {
    recorder_.clear();
    send({down(kA), PointerButton{Button::Left, true}, Text{to_utf8(text)}});
    ASSERT_TRUE(test::wait_until([&] { return typed() > 0; }));
    const auto typed_until_cut = typed();
    cut();
    ASSERT_TRUE(test::wait_until([&] { return !recorder_.anything_held(); }));
    // Whatever was still typed comes before it.
    send({down(kB)});
    ASSERT_TRUE(test::wait_until([&] {
      const auto events = recorder_.events();
      return !events.empty() && events.back() == "key down b";
    }));
    EXPECT_LE(typed() - typed_until_cut, kAFewDozen);
    send({up(kB)});
  }
}

TEST_F(InputThreadTest, NothingStaysDownAfterAReleaseOrTheEnd) {
  const std::vector<proto::Message> hold = {PointerButton{Button::Left, true}, down(kControl),
                                            down(kA)};
  send(hold);
  events(3);
  ASSERT_TRUE(recorder_.anything_held());
  sink_(ReleaseAll{});
  events(6);
  EXPECT_FALSE(recorder_.anything_held());

  send(hold);
  events(9);
  thread_.reset();
  EXPECT_FALSE(recorder_.anything_held());
  send(hold);
  EXPECT_THAT(events(12), testing::SizeIs(12));
}

TEST(InputThread, MissingOrVanishingServerIsLoggedOnce) {
  const test::LogCapture log;
  std::optional<test::VirtualDisplay> display(std::in_place);
  display->make_default();
  {
    Injector connected;
    connected.send_inputs(InputOps{input_op::KeyUnit{u'Ж', true}});
    display.reset();
    Injector too_late;
    for (Injector* injector : {&connected, &too_late, &connected, &too_late}) {
      injector->send_inputs(InputOps{input_op::Move{}, input_op::KeyUnit{u'Я', true},
                                     input_op::KeyScan{{0x1E}, true}});
    }
  }
  EXPECT_EQ(log.count("input is not injected"), 2) << log.text();
}

TEST(KeyCodes, EveryScanCodeOfTheKeyTableHasAKeyOfItsOwn) {
  std::set<std::pair<int, bool>> scan_codes;
  std::set<unsigned> key_codes;
  for (std::uint16_t usage = 0; usage < 0x100; ++usage) {
    const auto key = common::hid_usage_to_scancode(usage);
    if (!key) continue;
    ASSERT_TRUE(common::x11_key_code(*key)) << usage;
    scan_codes.emplace(key->code, key->extended);
    key_codes.insert(*common::x11_key_code(*key));
  }
  EXPECT_EQ(key_codes.size(), scan_codes.size());
}

}  // namespace
}  // namespace velmorak::host
