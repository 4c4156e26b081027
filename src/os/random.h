#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace velmorak::os {

// Draws from the system's random generator. A system that has none ends the program, because
// nothing that asks for random bytes can do without them.
void fill_random(std::span<std::uint8_t> bytes);

template <std::size_t Size>
[[nodiscard]] std::array<std::uint8_t, Size> random_bytes() {
  std::array<std::uint8_t, Size> bytes;
  fill_random(bytes);
  return bytes;
}

[[nodiscard]] inline std::array<std::uint8_t, 32> random_bytes_32() { return random_bytes<32>(); }

}  // namespace velmorak::os
