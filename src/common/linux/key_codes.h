#pragma once

#include <optional>

#include "common/key_table.h"

namespace velmorak::common {

// The first key code of an X server, which no key has.
inline constexpr unsigned kUnassignedKeyCode = 8;

// The X key code at a scan code's place on the keyboard.
[[nodiscard]] std::optional<unsigned> x11_key_code(ScanCode key);

}  // namespace velmorak::common
