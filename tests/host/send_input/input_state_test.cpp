/*
 * Checks how a viewer's messages become input on the PC, by feeding them to an InputState and
 * comparing the operations it returns, spelled as short strings. The steps of a test share that
 * one state, so what each expects rests on the steps before it. Time is handed in, not waited for:
 * send() marks the viewer as heard and translates at the same instant, while at() asks what has
 * fallen due. The last test plays the operations of random messages on a model of the keyboard and
 * checks that no key stays down.
 */
#include "host/send_input/input_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "base/overloaded.h"
#include "host/send_input/keys.h"
#include "host/send_input/text_pieces.h"

namespace velmorak::host {
namespace {

using namespace input_op;
using proto::Action, proto::Button, proto::Modifiers, proto::PenPhase, proto::PointerButton,
    proto::PointerMove, proto::Text;

// "+2A" presses a key and "-E05B" releases an extended one; "U" marks a unit of text, "B" a button.
std::string spell(const InputOps& ops) {
  const auto sign = [](bool down) { return down ? '+' : '-'; };
  const Overloaded word{
      [](Move op) { return fmt::format("{},{}", op.x, op.y); },
      [&](MouseButton op) {
        return fmt::format("{}B{}", sign(op.down), static_cast<int>(op.button));
      },
      [](Wheel op) { return fmt::format("wheel({})", op.delta); },
      [](HWheel op) { return fmt::format("hwheel({})", op.delta); },
      [&](KeyScan op) {
        return fmt::format("{}{}{:02X}", sign(op.down), op.key.extended ? "E0" : "", op.key.code);
      },
      [&](KeyUnit op) { return fmt::format("{}U{:X}", sign(op.down), static_cast<int>(op.unit)); },
      [](UnassignedTap) { return std::string("tap"); }};
  std::vector<std::string> words;
  for (const InputOp& op : ops) words.push_back(std::visit(word, op));
  return fmt::format("{}", fmt::join(words, " "));
}

proto::Message scroll(float dx, float dy, proto::ScrollPhase phase = proto::ScrollPhase::Changed) {
  return proto::Scroll{{dx, dy, phase}};
}

proto::Message pen(float x, PenPhase phase) { return proto::Pen{{.x = x, .phase = phase}}; }

class InputStateTest : public testing::Test {
 protected:
  // Taken as soon as it came.
  std::string send(proto::Message message, Duration at = 0s) {
    state_.heard(kStart + at);
    return spell(state_.translate_input({std::move(message), command_is_win_}, kStart + at));
  }
  std::string at(Duration time) { return spell(state_.serve_deadlines(kStart + time)); }

  // Each message with what it must inject.
  void expect(const std::vector<std::pair<proto::Message, std::string>>& steps) {
    for (const auto& [message, ops] : steps) EXPECT_EQ(send(message), ops) << describe(message);
  }

  static constexpr Instant kStart{1h};
  // The state reads this through its callback, so a test can change it between messages. While it
  // is empty, a held key does not repeat.
  std::optional<RepeatSettings> repeat_ = RepeatSettings{500ms, 40ms};
  bool command_is_win_ = true;
  InputState state_{[this] { return repeat_; }};
};

TEST_F(InputStateTest, PointerAndPenStayOnTheDisplayAndPressEachButtonOnce) {
  // A position is clamped to 0..1 and scaled to 65535: 0.5 gives 32767.5, rounded to 32768, and -3
  // gives 0. NaN moves nothing, yet a pen that lands there still presses. The pen and the left
  // button share B0, so once the pen has lifted, the left button's release does nothing.
  expect({{PointerMove{0.5F, 1}, "32768,65535"},
          {PointerMove{-3, 7}, "0,65535"},
          {PointerMove{0, NAN}, ""},
          {PointerButton{Button::Right, false}, ""},
          {PointerButton{Button::Right, true}, "+B1"},
          {PointerButton{Button::Right, true}, ""},
          {pen(NAN, PenPhase::Began), "+B0"},
          {pen(1, PenPhase::Hover), "65535,0"},
          {pen(0, PenPhase::Ended), "0,0 -B0"},
          {PointerButton{Button::Left, false}, ""},
          {PointerButton{Button::Right, false}, "-B1"},
          {proto::Ping{}, ""}});
}

TEST_F(InputStateTest, ScrollingCarriesFractionsButNotWhatExceedsTenNotchesAScroll) {
  // Scrolls that the queue added up turn the wheel as far as they all would, a record at a time.
  const auto added_up = [&](float dx, float dy, std::uint32_t scrolls) {
    return spell(state_.translate_input({scroll(dx, dy), true, scrolls}, kStart));
  };
  // One unit of scrolling makes two of the wheel, with the sign turned sideways, and a record
  // carries 1200 at most. So 1201 gives 2402, or 1200 + 1200 + 2, within the 3600 that three
  // scrolls may turn.
  EXPECT_EQ(added_up(-700, 1201, 3), "wheel(1200) wheel(1200) wheel(2) hwheel(1200) hwheel(200)");
  EXPECT_EQ(added_up(0, 3e38F, 2), "wheel(1200) wheel(1200)");

  // 0.3 gives 0.6, too little to send; the infinite scroll leaves it alone, and the next 0.3 makes
  // 1.2, which sends 1 and keeps 0.2. Began drops that 0.2, or 0.45 would reach 1.1. The capped
  // scroll leaves no remainder, so the last two add up to 0.9 - 10 = -9.1, sent as -9.
  expect({{scroll(0, 0.3F), ""},
          {scroll(INFINITY, 50), ""},
          {scroll(0, 0.3F), "wheel(1)"},
          {scroll(0, 0.45F, proto::ScrollPhase::Began), ""},
          {scroll(0, 3e38F), "wheel(1200)"},
          {scroll(0, 0.45F), ""},
          {scroll(1, -5), "wheel(-9) hwheel(-2)"}});
}

TEST_F(InputStateTest, RepeatedDownsStrayUpsAndUnknownKeysDoNothing) {
  expect({{up(kA), ""}, {down(kA), "+1E"}, {down(kA), ""}, {down(kPause), ""}, {up(kA), "-1E"}});
}

TEST_F(InputStateTest, KeyOfTwoUsagesStaysDownUntilBothAreUp) {
  // Both usages share scan code 2B, so releasing it with the first would let go of a key that the
  // viewer still holds.
  expect({{down(kBackslash), "+2B"},
          {down(kNonUsHash), ""},
          {up(kBackslash), ""},
          {up(kNonUsHash), "-2B"}});
}

TEST_F(InputStateTest, ModifierThatCameOnlyAsABitLastsAsLongAsItsKey) {
  // 2A is Shift and 1D is Control. They go down before the key and come up after it, so that the
  // key is never struck without them; the Caps Lock bit presses nothing.
  expect({{down(kA, Modifiers::kControl | Modifiers::kShift | Modifiers::kCapsLock), "+2A +1D +1E"},
          {up(kA), "-1E -2A -1D"},
          // Once the viewer presses the modifier itself, it is the viewer's to release.
          {down(kA, Modifiers::kShift), "+2A +1E"},
          {down(kShift), ""},
          {up(kA), "-1E"},
          {up(kShift), "-2A"}});
}

TEST_F(InputStateTest, CommandIsTheWindowsKeyOnlyForViewersThatKnowOfIt) {
  expect({{down(kRightCommand), "+E05C"},
          {up(kRightCommand), "-E05C"},
          {down(kA, Modifiers::kCommand), "+E05B +1E"},
          {up(kA), "-1E -E05B"}});
  command_is_win_ = false;
  // Command now shares 1D with Control, which therefore stays down until both are up.
  expect({{down(kCommand), "+1D"},
          {down(kControl), ""},
          {up(kCommand), ""},
          {up(kControl), "-1D"},
          {down(kA, Modifiers::kCommand), "+1D +1E"}});
}

TEST_F(InputStateTest, ReleasesOpenNoMenuThatTheViewerDidNotAskFor) {
  // Windows opens a menu when Alt is pressed and released with nothing between, so a tap of an
  // unassigned key goes before the release.
  expect({{down(kAlt), "+38"},
          {up(kAlt), "tap -38"},
          {down(kCommand), "+E05B"},
          {down(kA), "+1E"},
          {PointerButton{Button::Middle, true}, "+B2"}});
  // Buttons go first and the Windows key last, with the tap ahead of it to keep the Start menu
  // shut.
  EXPECT_EQ(spell(state_.release_all_keys()), "-B2 tap -1E -E05B");
  EXPECT_EQ(state_.next_deadline(), std::nullopt);
  EXPECT_EQ(send(up(kA)), "");
}

TEST_F(InputStateTest, TextIsTypedWithoutModifiersWhichTheNextKeyBringsBack) {
  // "\r\n" is one Enter and a lone "\n" another. Shift is lifted once, so the second text has no
  // -2A, and a character beyond 16 bits goes as its two surrogates.
  expect({{down(kShift), "+2A"},
          {Text{"a\r\n\nb\t\r"}, "-2A +U61 -U61 +1C -1C +1C -1C +U62 -U62 +0F -0F +1C -1C"},
          {Text{"\U0001F600"}, "+UD83D -UD83D +UDE00 -UDE00"},
          {down(kA), "+2A +1E"}});
}

TEST_F(InputStateTest, TextIsTypedInPiecesThatKeepEachCharacterWhole) {
  send(down(kShift));
  const InputOps ops = state_.translate_input({Text{"a\U0001F600\tb"}, true}, kStart);
  const auto pieces = [&](std::size_t characters) {
    std::vector<std::string> spelt;
    for (const auto piece : pieces_of(ops, characters))
      spelt.push_back(spell({piece.begin(), piece.end()}));
    return spelt;
  };
  // The release of Shift counts as a character here, which makes five: Shift, a, the emoji, the
  // tab and b.
  EXPECT_THAT(pieces(2), testing::ElementsAre("-2A +U61 -U61",
                                              "+UD83D -UD83D +UDE00 -UDE00 +0F -0F", "+U62 -U62"));
  EXPECT_THAT(pieces(1), testing::SizeIs(5));
  EXPECT_THAT(pieces(5), testing::ElementsAre(spell(ops)));
  EXPECT_THAT(pieces_of({}, 1), testing::IsEmpty());
}

TEST_F(InputStateTest, ActionLeavesTheViewersOwnKeysDown) {
  // With nothing held, the action presses and releases its own modifiers. With Command down, it
  // strikes only 20, as releasing E05B would take the key from the viewer.
  expect({{Action::SpaceLeft, "+1D +E05B +E04B -E04B -E05B -1D"},
          {Action::NextDisplay, ""},
          {down(kCommand), "+E05B"},
          {Action::ShowDesktop, "+20 -20"}});
}

TEST_F(InputStateTest, OnlyTheKeyPressedLastRepeats) {
  send(down(kCapsLock));
  EXPECT_EQ(state_.next_deadline(), kStart + 3s);  // Only to see whether the viewer falls silent.

  send(down(kA));
  // Neither a second down nor a move restarts the delay, so the first repeat is still due at
  // 500ms.
  send(down(kA), 100ms);
  send(PointerMove{}, 200ms);
  EXPECT_EQ(at(499ms), "");
  EXPECT_EQ(at(500ms), "+1E");
  EXPECT_EQ(state_.next_deadline(), kStart + 540ms);

  // The new settings count from the next press: 520ms + 250ms = 770ms. A is still held but no
  // longer repeats, not even after B is up.
  repeat_ = RepeatSettings{250ms, 100ms};
  send(down(kB), 520ms);
  EXPECT_EQ(state_.next_deadline(), kStart + 770ms);
  EXPECT_EQ(at(770ms), "+30");
  send(up(kB), 800ms);
  EXPECT_EQ(state_.next_deadline(), kStart + 3800ms);
}

TEST_F(InputStateTest, ModifierIsReleasedAfterTenSecondsWithoutAKey) {
  repeat_.reset();
  send(down(kShift));
  send(down(kA), 4s);
  send(PointerMove{}, 8s);
  state_.heard(kStart + 12s);  // The viewer still pings.
  // Only a key puts the release off: A came at 4s, which gives 14s, whatever the move at 8s and
  // the ping at 12s.
  EXPECT_EQ(state_.next_deadline(), kStart + 14s);
  EXPECT_EQ(at(14s), "-2A");
  EXPECT_EQ(state_.next_deadline(), kStart + 15s);  // A is still down.
  EXPECT_EQ(send(up(kShift)), "");
}

TEST_F(InputStateTest, ViewerThatFallsSilentForThreeSecondsLetsGoOfEverything) {
  state_.heard(kStart);
  EXPECT_EQ(state_.next_deadline(), std::nullopt);

  send(down(kA));
  send(PointerButton{Button::Left, true}, 1s);
  state_.heard(kStart + 2s);
  // Many repeats are overdue by now, but one call makes just one, and the next is due 40ms from
  // this call.
  EXPECT_EQ(at(2s), "+1E");
  // Input that came by then but is taken later is no newer word from the viewer.
  (void)state_.translate_input({PointerMove{}, true}, kStart + 3s);
  EXPECT_FALSE(state_.silent(kStart + 4999ms));
  EXPECT_TRUE(state_.silent(kStart + 5s));
  EXPECT_EQ(state_.next_deadline(), kStart + 2040ms);
  EXPECT_EQ(at(4990ms), "+1E");
  EXPECT_EQ(state_.next_deadline(), kStart + 5s);
  // Last heard at 2s, the viewer counts as silent from 5s, which comes before the repeat due at
  // 5030ms.
  EXPECT_EQ(at(5s), "-B0 -1E");
  EXPECT_EQ(state_.next_deadline(), std::nullopt);

  // Once it speaks again, it is in control as before.
  EXPECT_EQ(send(up(kA), 6s), "");
  EXPECT_EQ(send(down(kA), 6s), "+1E");
  EXPECT_EQ(at(6500ms), "+1E");
}

TEST_F(InputStateTest, NoOrderOfMessagesLeavesAKeyDownOnceTheViewerHasLetGo) {
  constexpr std::array kUsages = {kA,     kBackslash, kNonUsHash, kCapsLock,    kControl,
                                  kShift, kAlt,       kCommand,   kRightCommand};
  std::mt19937 random(1);
  std::set<std::pair<int, bool>> held;
  // Keeps the keys that the PC would see as down. A set suits this, since one release lifts a key
  // however often it was pressed or repeated.
  const auto play = [&](const InputOps& ops) {
    for (const InputOp& op : ops) {
      const auto* stroke = std::get_if<KeyScan>(&op);
      if (stroke && stroke->down) held.emplace(stroke->key.code, stroke->key.extended);
      if (stroke && !stroke->down) held.erase({stroke->key.code, stroke->key.extended});
    }
  };

  Instant now = kStart;
  for (int round = 0; round < 400; ++round) {
    const auto inject = [&](proto::Message message) {
      // Command changes its meaning from round to round, which works because each round ends with
      // nothing held.
      play(state_.translate_input({std::move(message), round % 2 == 0}, now));
    };
    for (int step = 0; step < 20; ++step) {
      const Usage usage = kUsages[random() % kUsages.size()];
      const std::array choices = {down(usage, random() % 16),
                                  down(usage),
                                  up(usage),
                                  up(usage),
                                  proto::Message(Text{"x"}),
                                  proto::Message(Action::SpaceLeft)};
      inject(choices[random() % choices.size()]);
      // About one step in eight jumps 11s, past the ten seconds after which a modifier is let go,
      // so releases by deadline mix with those by message.
      play(state_.serve_deadlines(now += random() % 8 == 0 ? 11s : 0s));
    }
    if (round % 3 == 0) {
      play(state_.release_all_keys());
    } else {
      // Usages that are not down are released too, which must do no harm.
      for (const Usage usage : kUsages) inject(up(usage));
    }
    ASSERT_TRUE(held.empty()) << "round " << round;
  }
}

}  // namespace
}  // namespace velmorak::host
