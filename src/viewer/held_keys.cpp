/*
 * Keeps a list of the keys that are down, each with the side it went to, and turns key events into
 * messages for the host. A press chooses the side in on_press; repeats and the release look that
 * choice up, so a change of the foreground window in between does not split a key. The modifiers
 * of a message come from the forwarded keys in the same list, so the order of changing the list
 * and building the message matters. The free functions at the end translate Windows' key codes to
 * usages.
 */
#include "viewer/held_keys.h"

#include <algorithm>
#include <iterator>

#include "common/key_table.h"

namespace velmorak::viewer {
namespace {

enum Usage : std::uint16_t {
  kCapsLock = 57,
  kPrintScreen = 70,
  kPause = 72,
  kHome = 74,
  kNumLock = 83,
  kLeftControl = 224,
  kLeftShift,
  kLeftAlt,
  kLeftGui,
  kRightControl,
  kRightShift,
  kRightAlt,
  kRightGui,
};

enum VirtualKey : std::uint32_t {
  kVkCancel = 3,  // Ctrl+Pause
  kVkPause = 19,
  kVkSnapshot = 44,
  kVkNumLock = 144,
  kVkRightShift = 161
};

// The scan codes that Windows reports for these keys are shared with others or vary with the
// modifiers, so their virtual keys decide.
struct KnownByVirtualKey {
  std::uint32_t vk;
  std::uint16_t usage;
};
constexpr KnownByVirtualKey kByVirtualKey[] = {{kVkCancel, kPause},
                                               {kVkPause, kPause},
                                               {kVkSnapshot, kPrintScreen},
                                               {kVkNumLock, kNumLock},
                                               {kVkRightShift, kRightShift}};

// Left and right share a bit, so with both Shift keys forwarded, the release of one still carries
// Shift for the other.
std::uint8_t modifier_bit(std::uint16_t usage) {
  if (usage == kLeftControl || usage == kRightControl) return proto::Modifiers::kControl;
  if (usage == kLeftShift || usage == kRightShift) return proto::Modifiers::kShift;
  if (usage == kLeftAlt || usage == kRightAlt) return proto::Modifiers::kOption;
  if (usage == kLeftGui || usage == kRightGui) return proto::Modifiers::kCommand;
  return 0;
}

}  // namespace

KeyOutcome HeldKeys::on_key(std::uint16_t usage, bool is_down, bool in_front) {
  const auto key = std::ranges::find(held_, usage, &HeldKey::usage);
  if (key == held_.end()) return is_down ? on_press(usage, in_front) : KeyOutcome{};

  // A repeat is not sent: the host repeats a held key by itself.
  const State state = key->state;
  // A Chord key is swallowed as well, though it is never sent: its release must stay as hidden as
  // its press was.
  KeyOutcome outcome{.swallow = state != State::Local};
  if (is_down) return outcome;

  // Erased before the message is built, so that a modifier's own release no longer carries its
  // bit.
  held_.erase(key);
  if (state == State::Forwarded) outcome.messages.push_back(key_message(usage, false));
  return outcome;
}

KeyOutcome HeldKeys::on_press(std::uint16_t usage, bool in_front) {
  const bool control = is_held(kLeftControl) || is_held(kRightControl);
  const bool alt = is_held(kLeftAlt) || is_held(kRightAlt);
  if (usage == kHome && in_front && control && alt) {
    // Ctrl and Alt went down before Home and may be down on the host. They are released there now
    // and become Local, so their real release later goes to this PC. When capturing is switched
    // back on, they are Local already and nothing is sent.
    capturing_ = !capturing_;
    held_.push_back({usage, State::Chord});
    return {.swallow = true, .messages = release_forwarded()};
  }

  // The key stays Local until it comes up, even if the window comes to the front while it is held.
  if (!in_front || !capturing_ || !host_os_) {
    held_.push_back({usage, State::Local});
    return {};
  }
  // Caps Lock flips on a forwarded press alone, and before the message is built, so that this
  // press already carries the new state.
  if (usage == kCapsLock) caps_ = !caps_;
  // Listed before the message is built, so that a modifier's press includes its own bit.
  held_.push_back({usage, State::Forwarded});
  return {.swallow = true, .messages = {key_message(usage, true)}};
}

std::vector<proto::Key> HeldKeys::release_forwarded() {
  std::vector<proto::Key> releases;
  for (auto key = held_.rbegin(); key != held_.rend(); ++key) {
    if (key->state != State::Forwarded) continue;
    // Changed first, so that each release leaves out its own key but keeps those still down: after
    // Ctrl then Alt, Alt's release carries Ctrl's bit and Ctrl's carries neither.
    key->state = State::Local;
    releases.push_back(key_message(key->usage, false));
  }
  return releases;
}

std::vector<proto::Key> HeldKeys::release_all() {
  auto releases = release_forwarded();
  // Local and Chord keys are forgotten too, so a repeat from a key that is still down counts as a
  // fresh press.
  held_.clear();
  return releases;
}

void HeldKeys::resync_held_keys(std::span<const std::uint16_t> pressed) {
  for (const std::uint16_t usage : pressed) {
    // A key already listed keeps its side; overwriting a Forwarded one would lose its release on
    // the host.
    if (!is_held(usage)) held_.push_back({usage, State::Local});
  }
}

bool HeldKeys::is_held(std::uint16_t usage) const {
  return std::ranges::find(held_, usage, &HeldKey::usage) != held_.end();
}

// On a Mac the Ctrl keys arrive as Command, so that a PC user's shortcuts do what they expect.
std::uint16_t HeldKeys::host_code(std::uint16_t usage) const {
  // An unknown system compares unequal and leaves the usage as it is. The keys swap both ways, so
  // that Control can still be typed, with the Windows key.
  if (host_os_ != proto::Os::MacOs) return usage;
  if (usage == kLeftControl) return kLeftGui;
  if (usage == kLeftGui) return kLeftControl;
  if (usage == kRightControl) return kRightGui;
  if (usage == kRightGui) return kRightControl;
  return usage;
}

proto::Key HeldKeys::key_message(std::uint16_t usage, bool is_down) const {
  proto::Key message{.code = host_code(usage), .is_down = is_down};
  if (caps_) message.modifiers.bits = proto::Modifiers::kCapsLock;
  for (const HeldKey& key : held_) {
    // The bits follow the swapped codes, to agree with the key messages that the host got: Ctrl+C
    // on a Mac sends C with the Command bit.
    if (key.state == State::Forwarded) message.modifiers.bits |= modifier_bit(host_code(key.usage));
  }
  return message;
}

std::optional<std::uint16_t> vk_to_hid_usage(std::uint32_t scan_code, bool extended,
                                             std::uint32_t virtual_key) {
  const auto* by_virtual_key =
      std::ranges::find(kByVirtualKey, virtual_key, &KnownByVirtualKey::vk);
  if (by_virtual_key != std::end(kByVirtualKey)) return by_virtual_key->usage;
  // The cast below keeps eight bits, so a larger code would pass for another key: 0x11E would be
  // looked up as 0x1E.
  if (scan_code > 0xFF) return std::nullopt;

  // The key table has no Windows keys: it gives the GUI usages the codes of the Control keys, which
  // come first in the search below.
  if (extended && scan_code == 0x5B) return kLeftGui;
  if (extended && scan_code == 0x5C) return kRightGui;
  const common::ScanCode wanted{static_cast<std::uint8_t>(scan_code), extended};
  for (std::uint16_t usage = 0; usage < kRightGui; ++usage) {
    if (common::hid_usage_to_scancode(usage) == wanted) return usage;
  }
  return std::nullopt;
}

bool windows_hook_knows(std::uint16_t usage) {
  if (std::ranges::find(kByVirtualKey, usage, &KnownByVirtualKey::usage) !=
      std::end(kByVirtualKey)) {
    return true;
  }
  const auto make = common::hid_usage_to_scancode(usage);
  if (!make) return false;
  const common::ScanCode reported = common::windows_scan_code(*make);
  // Virtual key 0 is not in the table above, so the scan code alone has to lead back to a usage.
  return vk_to_hid_usage(reported.code, reported.extended, 0).has_value();
}

}  // namespace velmorak::viewer
