#pragma once

#include <cstdint>
#include <optional>

namespace velmorak::common {

// A make code of PC/AT scan code set 1.
struct ScanCode {
  std::uint8_t code = 0;
  // Whether E0 comes first.
  bool extended = false;

  bool operator==(const ScanCode&) const = default;
};

// For a usage of the USB HID keyboard page. The two GUI keys give the Control keys, as a Mac
// user's Command shortcuts expect; no usage gives a Windows key.
[[nodiscard]] std::optional<ScanCode> hid_usage_to_scancode(std::uint16_t usage);

// The code by which Windows knows the key of a make code, in its hooks and in `SendInput`. Windows
// gives 45 alone to Pause, whose make code ends in it, and so knows Num Lock as E0 45; and it takes
// the Korean keys' F2 and F1, which set the bit of a break code, as 72 and 71.
[[nodiscard]] ScanCode windows_scan_code(ScanCode make);

}  // namespace velmorak::common
