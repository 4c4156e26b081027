#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "host/encode/size.h"

namespace velmorak::host {

// I420: a plane of luma, then one of Cb and one of Cr at half the width and half the height. Rows
// have no padding.
struct Picture {
  explicit Picture(Size even_size) : size(even_size), samples(pixels() * 3 / 2) {}

  [[nodiscard]] std::size_t pixels() const { return std::size_t{size.width} * size.height; }
  [[nodiscard]] std::size_t cb_offset() const { return pixels(); }
  [[nodiscard]] std::size_t cr_offset() const { return pixels() * 5 / 4; }

  Size size;
  Bytes samples;
};

}  // namespace velmorak::host
