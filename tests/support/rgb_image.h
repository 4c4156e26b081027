#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/virtual_display.h"

// Pictures to compare, made by ffmpeg. Linux only.

namespace velmorak::test {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::string pixels;  // Red, green and blue for each, row by row.

  // Whether no channel of a pixel is further from 0xRRGGBB than compression explains.
  [[nodiscard]] bool shows(int x, int y, std::uint32_t colour, int tolerance = 4) const;
};

// Over all channels of two pictures of one size, from 0 to 255.
double mean_difference(const RgbImage& first, const RgbImage& second);

// What a viewer shows at the end of an Annex B stream, in the colours that the stream declares.
// Throws when any part of the stream is damaged.
RgbImage last_picture_of(std::string_view h264);

RgbImage screenshot_of(const VirtualDisplay& display);

}  // namespace velmorak::test
