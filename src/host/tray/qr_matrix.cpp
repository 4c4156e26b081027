#include "host/tray/qr_matrix.h"

#include <algorithm>
#include <array>
#include <limits>
#include <qrcodegen/qrcodegen.hpp>
#include <string>

#include "base/bytes.h"

namespace velmorak::host {
namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

constexpr int kQuietZone = 4;

// A way to write characters. Costs are in sixths of a bit, which makes all of them whole.
struct Mode {
  const QrSegment::Mode& kind;
  int character_cost;
  bool (*can_write)(const char* text);
};

const std::array<Mode, 3> kModes = {{
    {QrSegment::Mode::BYTE, 48, [](const char*) { return true; }},
    {QrSegment::Mode::ALPHANUMERIC, 33, QrSegment::isAlphanumeric},
    {QrSegment::Mode::NUMERIC, 20, QrSegment::isNumeric},
}};

// The mode of each character in the shortest encoding: the cheapest path through the text, on
// which every change of mode costs a segment header.
std::vector<std::size_t> cheapest_modes(std::string_view text, int version) {
  constexpr int kImpossible = std::numeric_limits<int>::max() / 2;
  using Costs = std::array<int, kModes.size()>;
  const auto cheapest = [](const Costs& costs) -> std::size_t {
    return std::ranges::min_element(costs) - costs.begin();
  };

  // Of the text so far, by the mode of its last character.
  Costs costs;
  costs.fill(kImpossible);
  std::vector<std::array<std::size_t, kModes.size()>> previous(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t best = cheapest(costs);
    const int in_whole_bits = at == 0 ? 0 : (costs[best] + 5) / 6 * 6;
    const char character[] = {text[at], '\0'};
    for (std::size_t m = 0; m < kModes.size(); ++m) {
      const int after_change = in_whole_bits + 6 * (4 + kModes[m].kind.numCharCountBits(version));
      previous[at][m] = costs[m] <= after_change ? m : best;
      costs[m] = kModes[m].can_write(character)
                     ? std::min(costs[m], after_change) + kModes[m].character_cost
                     : kImpossible;
    }
  }

  std::vector<std::size_t> modes(text.size());
  for (std::size_t at = text.size(), m = cheapest(costs); at-- > 0; m = previous[at][m]) {
    modes[at] = m;
  }
  return modes;
}

QrSegment make_segment(const Mode& mode, const std::string& text) {
  if (&mode.kind == &QrSegment::Mode::BYTE) return QrSegment::makeBytes(to_bytes(bytes_of(text)));
  if (&mode.kind == &QrSegment::Mode::NUMERIC) return QrSegment::makeNumeric(text.c_str());
  return QrSegment::makeAlphanumeric(text.c_str());
}

std::vector<QrSegment> shortest_segments(std::string_view text, int version) {
  const auto modes = cheapest_modes(text, version);
  std::vector<QrSegment> segments;
  for (std::size_t start = 0, end = 0; start < text.size(); start = end) {
    while (end < text.size() && modes[end] == modes[start]) ++end;
    segments.push_back(
        make_segment(kModes[modes[start]], std::string(text.substr(start, end - start))));
  }
  return segments;
}

std::optional<QrCode> smallest_code(std::string_view text) {
  // Segment headers have another length in each of these ranges of versions.
  for (const auto& [first, last] : {std::pair{1, 9}, {10, 26}, {27, 40}}) {
    try {
      return QrCode::encodeSegments(shortest_segments(text, first), QrCode::Ecc::MEDIUM, first,
                                    last,
                                    /*mask=*/-1, /*boostEcl=*/false);
    } catch (const qrcodegen::data_too_long&) {
      continue;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<QrMatrix> qr_modules(std::string_view text) {
  const auto code = smallest_code(text);
  if (!code) return std::nullopt;
  QrMatrix matrix{.width = code->getSize() + 2 * kQuietZone};
  for (int row = 0; row < matrix.width; ++row) {
    for (int column = 0; column < matrix.width; ++column) {
      matrix.modules.push_back(code->getModule(column - kQuietZone, row - kQuietZone));
    }
  }
  return matrix;
}

}  // namespace velmorak::host
