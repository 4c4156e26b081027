#pragma once

#include <algorithm>
#include <cstdint>

namespace velmorak::host {

// Of a picture, in pixels.
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const Size&) const = default;
};

// Shrinks a picture, if it must, until neither side is longer than `limit`, and makes both sides
// even: one chroma sample covers two by two pixels.
constexpr Size fit_for_encoding(Size size, std::uint32_t limit) {
  const std::uint64_t longest = std::max({size.width, size.height, limit});
  const auto fit = [&](std::uint64_t side) {
    return static_cast<std::uint32_t>(side * limit / longest) & ~1u;
  };
  return {fit(size.width), fit(size.height)};
}

}  // namespace velmorak::host
