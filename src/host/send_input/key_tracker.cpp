/*
 * Turns key messages, texts and actions into key strokes, and tracks apart what the viewer holds
 * and what is down on the PC. The two differ on purpose: typing a text lifts modifiers that the
 * viewer still holds, and a key can bring modifiers of which no press was seen. Lasting presses
 * and their releases go through `press` and `release_keys`, which alone change `pressed_`; taps
 * and chords go up again within the same call and are not recorded.
 */
#include "host/send_input/key_tracker.h"

#include <algorithm>
#include <ranges>
#include <utility>

#include "base/text.h"

namespace velmorak::host {
namespace {

using input_op::KeyScan;
using input_op::KeyUnit;

constexpr ScanKey kLeftShift{0x2A, false};
constexpr ScanKey kRightShift{0x36, false};
constexpr ScanKey kLeftCtrl{0x1D, false};
constexpr ScanKey kLeftAlt{0x38, false};
constexpr ScanKey kLeftWin{0x5B, true};
constexpr ScanKey kRightWin{0x5C, true};
constexpr ScanKey kTab{0x0F, false};
constexpr ScanKey kEnter{0x1C, false};
constexpr ScanKey kD{0x20, false};
constexpr ScanKey kN{0x31, false};
constexpr ScanKey kS{0x1F, false};
constexpr ScanKey kLeftArrow{0x4B, true};
constexpr ScanKey kRightArrow{0x4D, true};

constexpr std::uint16_t kCapsLockUsage = 0x39;
constexpr std::uint16_t kScrollLockUsage = 0x47;
constexpr std::uint16_t kNumLockUsage = 0x53;
constexpr std::uint16_t kLeftGuiUsage = 0xE3;
constexpr std::uint16_t kRightGuiUsage = 0xE7;

// The HID usages of the eight modifiers, left and right, lie side by side.
bool is_modifier_usage(std::uint16_t usage) { return 0xE0 <= usage && usage <= 0xE7; }
bool is_lock_usage(std::uint16_t usage) {
  return usage == kCapsLockUsage || usage == kScrollLockUsage || usage == kNumLockUsage;
}

// Right Alt has the same code and differs only in the flag, so the code alone finds both.
bool is_alt(ScanKey key) { return key.code == kLeftAlt.code; }
bool is_win(ScanKey key) { return key == kLeftWin || key == kRightWin; }
bool is_modifier(ScanKey key) {
  return key == kLeftShift || key == kRightShift || key.code == kLeftCtrl.code || is_alt(key) ||
         is_win(key);
}

template <class T>
bool contains(const std::vector<T>& values, T value) {
  return std::ranges::find(values, value) != values.end();
}

// In the order of pressing. An action without a counterpart gives no keys, and so injects nothing.
std::vector<ScanKey> chord_of(proto::Action action) {
  using enum proto::Action;
  switch (action) {
    case MissionControl:
    case AppExpose:
    case AppSwitcher:
      return {kLeftWin, kTab};
    case ShowDesktop:
      return {kLeftWin, kD};
    case Launchpad:
    case Spotlight:
      return {kLeftWin, kS};
    case NotificationCenter:
      return {kLeftWin, kN};
    case SpaceLeft:
      return {kLeftCtrl, kLeftWin, kLeftArrow};
    case SpaceRight:
      return {kLeftCtrl, kLeftWin, kRightArrow};
    case PreviousDisplay:
    case NextDisplay:
      break;
  }
  return {};
}

void tap(ScanKey key, InputOps& ops) {
  ops.insert(ops.end(), {KeyScan{key, true}, KeyScan{key, false}});
}

}  // namespace

void KeyTracker::key(const proto::Key& message, InputOps& ops) {
  const auto key = key_of(message.code);
  // The viewer's own auto-repeat ends here too: the PC repeats keys at its own rate.
  if (!key || message.is_down == contains(held_usages_, message.code)) return;
  if (message.is_down) {
    key_down(message.code, *key, message.modifiers, ops);
  } else {
    key_up(message.code, *key, ops);
  }
}

void KeyTracker::type(std::string_view text, InputOps& ops) {
  // A held modifier would turn the text into shortcuts. The next key presses it again.
  Keys modifiers;
  // Taken from `pressed_`, which includes those pressed for a modifier bit alone. `held_usages_`
  // stays as it is, and from it `key_down` presses the held ones again.
  std::ranges::copy_if(pressed_, std::back_inserter(modifiers), is_modifier);
  synced_.clear();
  release_keys(std::move(modifiers), ReleasedBy::Host, ops);

  char16_t previous = 0;
  for (const char16_t unit : to_utf16(text)) {
    if (unit == u'\t') {
      tap(kTab, ops);
    } else if (unit != u'\r' && unit != u'\n') {
      ops.insert(ops.end(), {KeyUnit{unit, true}, KeyUnit{unit, false}});
    } else if (unit == u'\r' || previous != u'\r') {
      // A line break is one Enter however it is written: in "\r\n" the '\r' taps it and the '\n'
      // is skipped, while "\n\n" taps it twice.
      tap(kEnter, ops);
    }
    previous = unit;
  }
}

void KeyTracker::perform(proto::Action action, InputOps& ops) const {
  Keys chord = chord_of(action);
  // A key that is already down is left out, or the chord would release it under the viewer's
  // finger. With left Ctrl held, `SpaceLeft` only presses and releases the Windows key and the
  // arrow.
  std::erase_if(chord, [this](ScanKey key) { return contains(pressed_, key); });
  for (const ScanKey key : chord) ops.push_back(KeyScan{key, true});
  for (const ScanKey key : std::views::reverse(chord)) ops.push_back(KeyScan{key, false});
}

void KeyTracker::release_modifiers(InputOps& ops) {
  release_keys(held_modifiers(), ReleasedBy::Host, ops);
  // Only now, since `held_modifiers` reads the usages. Once they are forgotten, a late release
  // from the viewer is ignored and a new press counts again.
  std::erase_if(held_usages_, is_modifier_usage);
}

void KeyTracker::release_all(InputOps& ops) {
  held_usages_.clear();
  synced_.clear();
  repeat_key_.reset();
  release_keys(Keys(pressed_.rbegin(), pressed_.rend()), ReleasedBy::Host, ops);
}

// Asks what the viewer holds, so modifiers that a text has lifted on the PC still count.
bool KeyTracker::holds_modifier() const {
  return std::ranges::any_of(held_usages_, is_modifier_usage);
}

std::optional<ScanKey> KeyTracker::key_of(std::uint16_t usage) const {
  if (command_is_win_ && usage == kLeftGuiUsage) return kLeftWin;
  if (command_is_win_ && usage == kRightGuiUsage) return kRightWin;
  return common::hid_usage_to_scancode(usage);
}

KeyTracker::Keys KeyTracker::held_modifiers() const {
  Keys keys;
  for (const std::uint16_t usage : held_usages_) {
    // `key` lets in only usages that have a key, so there is one to dereference.
    if (is_modifier_usage(usage)) keys.push_back(*key_of(usage));
  }
  return keys;
}

// The bits do not tell left from right, so the left key stands for either.
KeyTracker::Keys KeyTracker::keys_of(proto::Modifiers modifiers) const {
  Keys keys;
  if (modifiers.has(proto::Modifiers::kShift)) keys.push_back(kLeftShift);
  if (modifiers.has(proto::Modifiers::kControl)) keys.push_back(kLeftCtrl);
  if (modifiers.has(proto::Modifiers::kOption)) keys.push_back(kLeftAlt);
  if (modifiers.has(proto::Modifiers::kCommand)) keys.push_back(*key_of(kLeftGuiUsage));
  return keys;
}

// Two usages can share a key, which stays down until both are up.
bool KeyTracker::is_held(ScanKey key) const {
  return std::ranges::any_of(held_usages_,
                             [&](std::uint16_t usage) { return key_of(usage) == key; });
}

void KeyTracker::key_down(std::uint16_t usage, ScanKey key, proto::Modifiers modifiers,
                          InputOps& ops) {
  held_usages_.push_back(usage);
  if (is_modifier_usage(usage)) {
    // The viewer now holds this modifier itself, so it must not go up with the next key.
    std::erase(synced_, key);
    press(key, ops);
    return;
  }

  // Comes before the loop below, which would otherwise take a held modifier that a text has lifted
  // for one to release with the key.
  for (const ScanKey held : held_modifiers()) press(held, ops);
  for (const ScanKey wanted : keys_of(modifiers)) {
    // Asked before `press`, which adds the key to `pressed_`.
    if (!contains(pressed_, wanted)) synced_.push_back(wanted);
    press(wanted, ops);
  }
  press(key, ops);
  // The newest key takes over the repeating. A lock key is left out, since each repeat could
  // toggle it again.
  if (!is_lock_usage(usage)) repeat_key_ = key;
}

void KeyTracker::key_up(std::uint16_t usage, ScanKey key, InputOps& ops) {
  std::erase(held_usages_, usage);
  if (!is_held(key) && !contains(synced_, key)) release_keys({key}, ReleasedBy::Viewer, ops);
  if (is_modifier_usage(usage)) return;

  // An older key that is still held does not take over: after A down, B down, B up, nothing
  // repeats. Releasing A first leaves B repeating.
  if (repeat_key_ == key) repeat_key_.reset();
  // Modifiers pressed for their bit go up after the key: a letter with the Shift bit alone gives
  // Shift down, letter down, letter up, Shift up.
  release_keys(std::exchange(synced_, {}), ReleasedBy::Viewer, ops);
}

void KeyTracker::press(ScanKey key, InputOps& ops) {
  if (contains(pressed_, key)) return;
  pressed_.push_back(key);
  ops.push_back(KeyScan{key, true});
}

void KeyTracker::release_keys(Keys keys, ReleasedBy by, InputOps& ops) {
  const bool opens_a_menu = std::ranges::any_of(keys, [&](ScanKey key) {
    return contains(pressed_, key) && (is_alt(key) || (by == ReleasedBy::Host && is_win(key)));
  });
  // The tap has to come while the key is still down, since the menu opens on its release. Keys
  // that are already up call for none.
  if (opens_a_menu) ops.push_back(input_op::UnassignedTap{});
  for (const ScanKey key : keys) {
    // A key named twice, or not down at all, gives no second release.
    if (std::erase(pressed_, key) != 0) ops.push_back(KeyScan{key, false});
  }
}

}  // namespace velmorak::host
