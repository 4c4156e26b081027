#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmorak::host {

// A QR code with its quiet zone, row by row; 1 is dark.
struct QrMatrix {
  std::vector<std::uint8_t> modules;
  int width = 0;

  [[nodiscard]] bool is_dark(int row, int column) const { return modules[row * width + column]; }

  bool operator==(const QrMatrix&) const = default;
};

// The smallest code that holds the text at error-correction level M; nothing when none does.
[[nodiscard]] std::optional<QrMatrix> qr_modules(std::string_view text);

}  // namespace velmorak::host
