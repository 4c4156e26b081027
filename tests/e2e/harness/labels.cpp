#include "e2e/harness/labels.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>

#include "support/temp_folder.h"

namespace velmorak::test {
namespace {

// The text of a user interface is smaller than the print that Tesseract was trained on.
constexpr int kZoom = 2;
// How far around a pixel its background is looked for. Wider than any stroke of a letter.
constexpr int kReach = 12;
constexpr int kFaintestInk = 24;

struct GreyImage {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;

  int at(int x, int y) const {
    return pixels[std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1)];
  }
};

GreyImage brightness_of(const RgbImage& image) {
  GreyImage grey{image.width, image.height};
  const auto* rgb = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
  for (int left = image.width * image.height; left > 0; --left, rgb += 3) {
    grey.pixels.push_back((2 * rgb[0] + 5 * rgb[1] + rgb[2]) / 8);
  }
  return grey;
}

// How far each pixel is from the commonest brightness around it. This wipes out the faces of
// buttons, which Tesseract would skip as pictures, and leaves their titles.
GreyImage ink_of(const GreyImage& grey) {
  GreyImage ink{grey.width, grey.height};
  for (int y = 0; y < grey.height; ++y) {
    std::array<int, 256> counts{};
    int background = 0;
    for (int x = -2 * kReach; x < grey.width; ++x) {
      for (int row = y - kReach; row <= y + kReach; row += 2) {
        if (x > 0) --counts[grey.at(x - kReach - 1, row)];
        const int entering = grey.at(x + kReach, row);
        if (++counts[entering] > counts[background]) background = entering;
      }
      if (x < 0) continue;
      const int difference = std::abs(grey.at(x, y) - background);
      ink.pixels.push_back(difference < kFaintestInk ? 0 : difference);
    }
  }
  return ink;
}

// Enlarged, in black on white.
std::string page_of(const GreyImage& ink) {
  std::string page = fmt::format("P5 {} {} 255\n", ink.width * kZoom, ink.height * kZoom);
  for (int y = 0; y < ink.height * kZoom; ++y) {
    for (int x = 0; x < ink.width * kZoom; ++x) {
      const int sum = ink.at(x / kZoom, y / kZoom) + ink.at((x + 1) / kZoom, y / kZoom) +
                      ink.at(x / kZoom, (y + 1) / kZoom) + ink.at((x + 1) / kZoom, (y + 1) / kZoom);
      page += static_cast<char>(255 - std::min(255, sum / 3));
    }
  }
  return page;
}

int strongest_in(const GreyImage& ink, Area area) {
  int strongest = 0;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x)
      strongest = std::max(strongest, ink.at(x, y));
  }
  return strongest;
}

// A table with a row for each word: six numbers that place it in the page, its box, a score, and
// the word itself.
std::vector<Label> words_of(const GreyImage& ink) {
  const TempFolder folder;
  set_file_contents(folder / "page.pgm", page_of(ink));
  std::istringstream table(
      output_of({{"tesseract", folder / "page.pgm", "-", "--psm", "11", "--dpi", "192", "-c",
                  "tessedit_do_invert=0", "-c", "tessedit_create_tsv=1"},
                 {{"OMP_THREAD_LIMIT", "1"}}}));

  std::vector<Label> words;
  for (std::string row; std::getline(table, row);) {
    std::istringstream cells(row);
    std::string skipped, word;
    Area box;
    for (int column = 0; column < 6; ++column) cells >> skipped;
    if (!(cells >> box.x >> box.y >> box.width >> box.height >> skipped >> word)) continue;
    box = {box.x / kZoom, box.y / kZoom, box.width / kZoom, box.height / kZoom};
    words.push_back({plain_text(word), box, strongest_in(ink, box)});
  }
  return words;
}

bool continues(const Label& label, const Label& word) {
  const int gap = word.area.x - (label.area.x + label.area.width);
  const int height = std::max(label.area.height, word.area.height);
  return std::abs(gap) < height && std::abs(word.area.middle().y - label.area.middle().y) < height;
}

}  // namespace

std::vector<Label> labels_in(const RgbImage& image) {
  std::vector<Label> labels;
  for (Label& word : words_of(ink_of(brightness_of(image)))) {
    if (word.text.empty()) continue;
    if (labels.empty() || !continues(labels.back(), word)) {
      labels.push_back(std::move(word));
      continue;
    }
    Label& label = labels.back();
    label.text += word.text;
    label.area.width = word.area.x + word.area.width - label.area.x;
    label.area.height = std::max(label.area.height, word.area.height);
    label.contrast = std::max(label.contrast, word.contrast);
  }
  return labels;
}

std::string plain_text(std::string_view text) {
  std::string plain;
  for (const unsigned char character : text) {
    if (std::isalnum(character)) plain += static_cast<char>(std::tolower(character));
  }
  // A capital I and a small l are the same stroke.
  std::ranges::replace(plain, 'i', 'l');
  return plain;
}

}  // namespace velmorak::test
