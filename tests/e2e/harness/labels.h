#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness/area.h"
#include "support/rgb_image.h"

namespace velmorak::test {

// Words that stand together on a line, such as a heading or a button's title.
struct Label {
  // In the form that `plain_text` gives.
  std::string text;
  Area area;
  // Low for what lies dimmed behind a dialog.
  int contrast = 0;
};

// Reads a picture with Tesseract, from the top down. Light on dark is as good as dark on light.
std::vector<Label> labels_in(const RgbImage& image);

// Only the letters and digits, in lower case: what a reader gets right every time.
std::string plain_text(std::string_view text);

}  // namespace velmorak::test
