#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "proto/message.h"

// Keys are USB HID usages of the keyboard page throughout.

namespace velmorak::viewer {

struct KeyOutcome {
  bool swallow = false;  // Neither this PC nor the page is to see the event.
  std::vector<proto::Key> messages;

  bool operator==(const KeyOutcome&) const = default;
};

// Decides for every key event whether it is the host's or this PC's. A key comes up on the side on
// which it went down, so neither is left with a stuck key. Ctrl+Alt+Home switches between the two.
// It belongs to the keys thread.
class HeldKeys {
 public:
  // Nothing is sent to a host whose system is not known.
  explicit HeldKeys(std::optional<proto::Os> host_os) : host_os_(host_os) {}

  // `in_front` says whether the viewer's window is the foreground window.
  [[nodiscard]] KeyOutcome on_key(std::uint16_t usage, bool is_down, bool in_front);

  // Releases on the host what is down there, the last key first. Those keys are then this PC's.
  [[nodiscard]] std::vector<proto::Key> release_forwarded();
  [[nodiscard]] std::vector<proto::Key> release_all();

  // Learns of keys that went down unseen. They are this PC's.
  void resync_held_keys(std::span<const std::uint16_t> pressed);

  [[nodiscard]] bool capturing() const { return capturing_; }

 private:
  enum class State { Local, Forwarded, Chord };
  struct HeldKey {
    std::uint16_t usage;
    State state;
  };

  KeyOutcome on_press(std::uint16_t usage, bool in_front);
  [[nodiscard]] bool is_held(std::uint16_t usage) const;
  [[nodiscard]] std::uint16_t host_code(std::uint16_t usage) const;
  [[nodiscard]] proto::Key key_message(std::uint16_t usage, bool is_down) const;

  std::optional<proto::Os> host_os_;
  std::vector<HeldKey> held_;  // In the order in which they went down.
  bool capturing_ = true;
  bool caps_ = false;
};

// The key of an event of Windows' low-level keyboard hook.
[[nodiscard]] std::optional<std::uint16_t> vk_to_hid_usage(std::uint32_t scan_code, bool extended,
                                                           std::uint32_t virtual_key);

// Whether that hook knows the key of this usage by the code that Windows gives it. The hook lets
// the others through, so that they reach the page while it runs.
[[nodiscard]] bool windows_hook_knows(std::uint16_t usage);

}  // namespace velmorak::viewer
