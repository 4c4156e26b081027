/*
 * Builds the key press and release messages that the input tests feed in.
 */
#pragma once

#include <cstdint>

#include "proto/message.h"

// Shorthand for the viewer's key messages.

namespace velmorak::host {

// Unscoped, so that a name converts by itself to the number that down() and up() take; they accept
// unlisted usages too.
enum Usage : std::uint16_t {
  kA = 0x04,
  kB = 0x05,
  kBackslash = 0x31,
  kNonUsHash = 0x32,
  kCapsLock = 0x39,
  kPause = 0x48,
  kUpArrow = 0x52,
  kNumLock = 0x53,
  kLang1 = 0x90,
  kLang2 = 0x91,
  kControl = 0xE0,
  kShift = 0xE1,
  kAlt = 0xE2,
  kCommand = 0xE3,
  kRightCommand = 0xE7,
};

inline proto::Message down(std::uint16_t usage, std::uint8_t modifiers = 0) {
  return proto::Key{usage, true, {modifiers}};
}

inline proto::Message up(std::uint16_t usage) { return proto::Key{usage, false}; }

}  // namespace velmorak::host
