#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "common/key_table.h"
#include "proto/message.h"

// The steps in which input is injected.

namespace velmorak::host {

using ScanKey = common::ScanCode;

namespace input_op {

// 0 to 65535 spans the primary display.
struct Move {
  std::uint16_t x;
  std::uint16_t y;
  bool operator==(const Move&) const = default;
};

struct MouseButton {
  proto::Button button;
  bool down;
  bool operator==(const MouseButton&) const = default;
};

// Wheels turn in parts of a notch.
inline constexpr std::int32_t kWheelNotch = 120;

// Positive is up.
struct Wheel {
  std::int32_t delta;
  bool operator==(const Wheel&) const = default;
};

// Positive is to the right.
struct HWheel {
  std::int32_t delta;
  bool operator==(const HWheel&) const = default;
};

struct KeyScan {
  ScanKey key;
  bool down;
  bool operator==(const KeyScan&) const = default;
};

// One UTF-16 unit of a text, typed whatever the keyboard layout.
struct KeyUnit {
  char16_t unit;
  bool down;
  bool operator==(const KeyUnit&) const = default;
};

// A tap on a key that means nothing. Without it, the release of Alt or of the Windows key would
// look like a tap on that key alone and open a menu.
struct UnassignedTap {
  bool operator==(const UnassignedTap&) const = default;
};

}  // namespace input_op

using InputOp =
    std::variant<input_op::Move, input_op::MouseButton, input_op::Wheel, input_op::HWheel,
                 input_op::KeyScan, input_op::KeyUnit, input_op::UnassignedTap>;
using InputOps = std::vector<InputOp>;

}  // namespace velmorak::host
