#pragma once

#include <cstdint>
#include <vector>

namespace velmorak::viewer {

// The HID usages of the keys that Windows reports down, for `HeldKeys::resync_held_keys`.
[[nodiscard]] std::vector<std::uint16_t> pressed_keys();

}  // namespace velmorak::viewer
