#include "support/rgb_image.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/temp_folder.h"

namespace velmorak::test {
namespace {

int channel(const RgbImage& image, std::size_t index) {
  return static_cast<unsigned char>(image.pixels.at(index));
}

RgbImage last_picture_from(const std::vector<std::string>& input) {
  const TempFolder folder;
  Command ffmpeg{{"ffmpeg", "-nostdin", "-v", "error", "-xerror"}};
  ffmpeg.arguments.insert(ffmpeg.arguments.end(), input.begin(), input.end());
  // Each picture replaces the one before in the file.
  ffmpeg.arguments.insert(ffmpeg.arguments.end(),
                          {"-sws_flags", "accurate_rnd+full_chroma_int", "-fps_mode", "passthrough",
                           "-update", "1", folder / "picture.ppm"});
  const Finished decoded = run(ffmpeg);
  if (decoded.exit_code != 0 || !decoded.errors.empty()) {
    throw std::runtime_error("ffmpeg: " + decoded.errors);
  }

  std::istringstream file(file_contents(folder / "picture.ppm"));
  RgbImage image;
  std::string magic, brightest;
  file >> magic >> image.width >> image.height >> brightest;
  image.pixels = file.str().substr(static_cast<std::size_t>(file.tellg()) + 1);
  return image;
}

}  // namespace

bool RgbImage::shows(int x, int y, std::uint32_t colour, int tolerance) const {
  for (int index = 0; index < 3; ++index) {
    const int wanted = colour >> (16 - 8 * index) & 0xFF;
    if (std::abs(channel(*this, (y * width + x) * 3 + index) - wanted) > tolerance) return false;
  }
  return true;
}

double mean_difference(const RgbImage& first, const RgbImage& second) {
  if (first.width != second.width || first.height != second.height) {
    throw std::runtime_error("the pictures differ in size");
  }
  double sum = 0;
  for (std::size_t index = 0; index < first.pixels.size(); ++index) {
    sum += std::abs(channel(first, index) - channel(second, index));
  }
  return sum / first.pixels.size();
}

RgbImage last_picture_of(std::string_view h264) {
  const TempFolder folder;
  set_file_contents(folder / "stream.h264", h264);
  return last_picture_from({"-err_detect", "explode", "-f", "h264", "-i", folder / "stream.h264"});
}

RgbImage screenshot_of(const VirtualDisplay& display) {
  return last_picture_from(
      {"-f", "x11grab", "-draw_mouse", "0", "-i", display.name(), "-frames:v", "1"});
}

}  // namespace velmorak::test
