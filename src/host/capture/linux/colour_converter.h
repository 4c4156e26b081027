#pragma once

#include <cstddef>
#include <cstdint>

#include "host/encode/linux/picture.h"

namespace velmorak::host {

// Someone else's pixels of four bytes each: blue, green, red and one unused.
struct BgraView {
  static constexpr std::size_t kPixelSize = 4;

  const std::uint8_t* pixels;
  std::size_t stride;
  Size size;
};

// Scales the screen's images to the encoder's size and turns them into limited-range BT.709.
// Belongs to the capture thread.
class ColourConverter {
 public:
  explicit ColourConverter(Size encoded) : picture_(encoded) {}

  // The result holds until the next call.
  const Picture& convert(BgraView image);

 private:
  BgraView scale(BgraView image);

  Bytes scaled_;
  Picture picture_;
};

}  // namespace velmorak::host
