#pragma once

#include <optional>

#include "host/send_input/input_op.h"

namespace velmorak::host {

// The first key code of an X server, which no key has.
inline constexpr unsigned kUnassignedKeyCode = 8;

// The X key code at a scan code's place on the keyboard.
[[nodiscard]] std::optional<unsigned> x11_key_code(ScanKey key);

}  // namespace velmorak::host
