#include "host/capture/linux/colour_converter.h"

#include <libyuv/scale_argb.h>

#include <bit>
#include <cstring>

// libyuv scales, but its conversion from RGB knows only BT.601.

namespace velmorak::host {
namespace {

constexpr std::size_t kPixelSize = BgraView::kPixelSize;

// One row of the BT.709 matrix in 16-bit fixed point, for luma from 16 to 235 and chroma from 16
// to 240. The chroma rows add up to zero, so that grey has no tint.
struct Weights {
  int blue, green, red, offset;

  // Of the sum of two to the power of `kSummed` pixels.
  template <int kSummed = 0>
  [[nodiscard]] constexpr std::uint8_t apply(int b, int g, int r) const {
    constexpr int kShift = 16 + kSummed;
    const int rounded_offset = (2 * offset + 1) << (kShift - 1);
    return static_cast<std::uint8_t>((blue * b + green * g + red * r + rounded_offset) >> kShift);
  }
};
constexpr Weights kLuma{4064, 40254, 11966, 16};
constexpr Weights kCb{28784, -22188, -6596, 128};
constexpr Weights kCr{-2639, -26145, 28784, 128};

// As 0x..RRGGBB. Whole pixels vectorise much better than their bytes do.
std::uint32_t pixel_at(const std::uint8_t* row, std::size_t x) {
  static_assert(std::endian::native == std::endian::little);
  std::uint32_t pixel;
  std::memcpy(&pixel, row + x * kPixelSize, kPixelSize);
  return pixel;
}

std::uint8_t luma_of(std::uint32_t pixel) {
  return kLuma.apply(pixel & 0xFF, pixel >> 8 & 0xFF, pixel >> 16 & 0xFF);
}

// The loader picks the clone, too early for code that the thread sanitizer has instrumented.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
[[gnu::target_clones("avx2", "default")]]
#endif
void convert_two_rows(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
                      std::size_t width, std::uint8_t* __restrict luma,
                      std::uint8_t* __restrict cb, std::uint8_t* __restrict cr) {
  for (std::size_t x = 0; x < width; ++x) luma[x] = luma_of(pixel_at(top, x));
  for (std::size_t x = 0; x < width; ++x) luma[width + x] = luma_of(pixel_at(bottom, x));
  for (std::size_t x = 0; x < width / 2; ++x) {
    const auto sum_of_four = [&](std::uint32_t mask) {
      return (pixel_at(top, 2 * x) & mask) + (pixel_at(top, 2 * x + 1) & mask) +
             (pixel_at(bottom, 2 * x) & mask) + (pixel_at(bottom, 2 * x + 1) & mask);
    };
    const std::uint32_t red_and_blue = sum_of_four(0xFF00FF);
    const int b = red_and_blue & 0xFFFF, g = sum_of_four(0xFF00) >> 8, r = red_and_blue >> 16;
    cb[x] = kCb.apply<2>(b, g, r);
    cr[x] = kCr.apply<2>(b, g, r);
  }
}

}  // namespace

const Picture& ColourConverter::convert(BgraView image) {
  const auto [width, height] = picture_.size;
  // An odd last row or column is cut off: scaling it away would blur the whole picture.
  const bool fits = image.size.width / 2 == width / 2 && image.size.height / 2 == height / 2;
  if (!fits) image = scale(image);

  std::uint8_t* const samples = picture_.samples.data();
  for (std::size_t y = 0; y < height; y += 2) {
    const std::uint8_t* top = image.pixels + y * image.stride;
    const std::size_t chroma_row = y * width / 4;
    convert_two_rows(top, top + image.stride, width, samples + y * width,
                     samples + picture_.cb_offset() + chroma_row,
                     samples + picture_.cr_offset() + chroma_row);
  }
  return picture_;
}

BgraView ColourConverter::scale(BgraView image) {
  const Size size = picture_.size;
  const std::size_t stride = size.width * kPixelSize;
  scaled_.resize(stride * size.height);
  libyuv::ARGBScale(image.pixels, image.stride, image.size.width, image.size.height, scaled_.data(),
                    stride, size.width, size.height, libyuv::kFilterBox);
  return {scaled_.data(), stride, size};
}

}  // namespace velmorak::host
