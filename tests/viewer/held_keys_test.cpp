/*
 * Checks which key events stay with this PC and which go to the host, and how Windows key codes
 * become HID usages. Each outcome tells whether the event was swallowed here and what was sent.
 * The keyboard tests feed one HeldKeys step by step, so every expectation depends on the events
 * before it.
 */
#include "viewer/held_keys.h"

#include <gtest/gtest.h>

namespace velmorak::viewer {
namespace {

using Keys = std::vector<proto::Key>;

// HID keyboard usages. The unnumbered ones count on from 224, so kRightCtrl is 228. The right
// Shift key, 229, has no name here, which is why kRightAlt is set by hand.
enum : std::uint16_t {
  kA = 4,
  kCaps = 57,
  kHome = 74,
  kCtrl = 224,
  kShift,
  kAlt,
  kGui,
  kRightCtrl,
  kRightAlt = 230
};

// The modifiers are a sum: 1 for Shift, 2 for Ctrl, 4 for Alt, 8 for the Windows key and 16 for
// Caps Lock. They describe the state after the event, so pressing Ctrl carries 2 and releasing it
// carries 0.
proto::Key down(std::uint16_t code, std::uint8_t modifiers = 0) {
  return {code, true, {modifiers}};
}
proto::Key up(std::uint16_t code, std::uint8_t modifiers = 0) { return {code, false, {modifiers}}; }

const KeyOutcome kPassed{};
KeyOutcome swallowed(Keys sent = {}) { return {true, std::move(sent)}; }

class Keyboard : public testing::Test {
 protected:
  KeyOutcome press(std::uint16_t usage) { return keys.on_key(usage, true, in_front); }
  KeyOutcome release(std::uint16_t usage) { return keys.on_key(usage, false, in_front); }

  HeldKeys keys{proto::Os::Windows};
  bool in_front = true;
};

TEST_F(Keyboard, AKeyComesUpOnTheSideWhereItWentDown) {
  keys.resync_held_keys(std::vector<std::uint16_t>{kShift});
  EXPECT_EQ(press(kShift), kPassed);
  // Shift was already down before and stayed with this PC, so the host's A carries no Shift.
  EXPECT_EQ(press(kA), swallowed({down(kA)}));
  EXPECT_EQ(press(kA), swallowed());
  keys.resync_held_keys(std::vector<std::uint16_t>{kA});

  in_front = false;
  // The host saw A go down and must see it come up, even with the window behind. Alt goes down
  // here meanwhile, so its release stays here after the window returns.
  EXPECT_EQ(release(kA), swallowed({up(kA)}));
  EXPECT_EQ(press(kAlt), kPassed);

  in_front = true;
  for (const std::uint16_t usage : {kAlt, kShift, kHome}) EXPECT_EQ(release(usage), kPassed);
  EXPECT_EQ(press(kA), swallowed({down(kA)}));
}

TEST_F(Keyboard, LosingTheFrontReleasesOnTheHostLastKeyFirst) {
  EXPECT_EQ(press(kCtrl), swallowed({down(kCtrl, 2)}));
  EXPECT_EQ(press(kShift), swallowed({down(kShift, 3)}));
  // From 3, releasing Shift leaves 2 and releasing Ctrl leaves 0.
  EXPECT_EQ(keys.release_forwarded(), (Keys{up(kShift, 2), up(kCtrl)}));
  // Ctrl is still held on the keyboard, so this counts as a repeat and is not sent. `release_all`
  // below forgets held keys as well, and the next Ctrl is a new press.
  EXPECT_EQ(press(kCtrl), kPassed);

  EXPECT_EQ(press(kA), swallowed({down(kA)}));
  EXPECT_EQ(keys.release_all(), Keys{up(kA)});
  EXPECT_EQ(press(kCtrl), swallowed({down(kCtrl, 2)}));
}

TEST_F(Keyboard, CtrlAltHomeGivesTheKeysToThisPcAndBack) {
  press(kRightCtrl);
  // Without Alt, Home is an ordinary key for the host.
  EXPECT_EQ(press(kHome), swallowed({down(kHome, 2)}));
  release(kHome);
  press(kAlt);
  EXPECT_EQ(press(kHome), swallowed({up(kAlt, 2), up(kRightCtrl)}));
  // A repeat of Home must not toggle again, or `capturing` would be true below.
  EXPECT_EQ(press(kHome), swallowed());
  EXPECT_EQ(release(kHome), swallowed());
  EXPECT_FALSE(keys.capturing());
  EXPECT_EQ(press(kShift), kPassed);

  in_front = false;
  EXPECT_EQ(press(kHome), kPassed);
  release(kHome);
  in_front = true;
  EXPECT_EQ(press(kHome), swallowed());
  // Ctrl and Alt are still held, but the host was told of their release, so A carries no
  // modifiers.
  EXPECT_EQ(press(kA), swallowed({down(kA)}));
}

TEST_F(Keyboard, AnUnknownHostGetsNoKeysButTheToggleWorks) {
  keys = HeldKeys(std::nullopt);
  EXPECT_EQ(press(kCtrl), kPassed);
  EXPECT_EQ(press(kRightAlt), kPassed);
  EXPECT_EQ(press(kHome), swallowed());
  EXPECT_FALSE(keys.capturing());
}

TEST_F(Keyboard, CapsLockIsAModifierFromOnePressToTheNext) {
  // The first press turns 16 on, the release keeps it, and the second press turns it off.
  EXPECT_EQ(press(kCaps), swallowed({down(kCaps, 16)}));
  EXPECT_EQ(release(kCaps), swallowed({up(kCaps, 16)}));
  EXPECT_EQ(press(kCaps), swallowed({down(kCaps)}));
}

TEST_F(Keyboard, ForAMacCtrlAndTheWindowsKeyTradePlaces) {
  keys = HeldKeys(proto::Os::MacOs);
  EXPECT_EQ(press(kCtrl), swallowed({down(kGui, 8)}));
  // The swapped keys bring swapped modifiers: 8 from the first key and 2 from this one make 10.
  // Alt keeps its place and adds 4.
  EXPECT_EQ(press(kGui), swallowed({down(kCtrl, 10)}));
  EXPECT_EQ(press(kRightCtrl), swallowed({down(231, 10)}));
  EXPECT_EQ(press(kAlt), swallowed({down(kAlt, 14)}));
}

TEST(WindowsKeys, AreKnownByScanCodeExceptWhereThatMisleads) {
  // Scan code, extended flag, virtual key and expected usage. 0x1E gives kA even where the layout
  // has Q there. Virtual key 36 comes with both 0x47 rows, and only the flag tells Home from the
  // keypad's 7.
  const std::tuple<std::uint32_t, bool, std::uint32_t, std::optional<std::uint16_t>> cases[] = {
      {0x1E, false, 'Q', kA},
      {0x47, true, 36, kHome},
      {0x47, false, 36, 95},
      {0x1D, false, 162, kCtrl},
      {0x1D, true, 163, kRightCtrl},
      {0x5B, true, 91, kGui},
      {0x5C, true, 92, 231},
      {0x45, false, 19, 72},
      {0x46, true, 3, 72},
      {0x45, true, 144, 83},
      {0x54, false, 44, 70},
      {0x36, true, 161, 229},
      {0x2B, false, 220, 49},
      {0x1E, true, 'A', {}},
      // The Ctrl that Windows makes up in front of AltGr.
      {0x21D, false, 162, {}},
  };
  for (const auto& [scan_code, extended, virtual_key, usage] : cases) {
    EXPECT_EQ(vk_to_hid_usage(scan_code, extended, virtual_key), usage) << scan_code;
  }
}

TEST(WindowsKeys, TheHookKnowsEveryKeyButThoseThatWindowsNumbersOutsideTheTable) {
  for (const int usage : {int{kA}, int{kHome}, int{kCtrl}, int{kGui}, 231, 72, 83, 70, 229}) {
    EXPECT_TRUE(windows_hook_knows(static_cast<std::uint16_t>(usage))) << usage;
  }
  // The Korean keys, Power, and a usage beyond the keyboard's.
  for (const int usage : {0x90, 0x91, 0x66, 0xE8}) {
    EXPECT_FALSE(windows_hook_knows(static_cast<std::uint16_t>(usage))) << usage;
  }
}

}  // namespace
}  // namespace velmorak::viewer
