#include "proto/device_id.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/text.h"

namespace velmorak::proto {
namespace {

constexpr std::size_t kTextSize = 36;
constexpr std::array<std::size_t, 4> kDashPositions = {8, 13, 18, 23};

}  // namespace

std::string format_device_id(const DeviceId& id) {
  std::string text = ascii_upper(to_hex(id));
  for (const std::size_t position : kDashPositions) text.insert(position, 1, '-');
  return text;
}

std::optional<DeviceId> parse_device_id(std::string_view text) {
  const auto is_dash = [&](std::size_t position) { return text[position] == '-'; };
  if (text.size() != kTextSize || !std::ranges::all_of(kDashPositions, is_dash))
    return std::nullopt;

  std::string digits(text);
  std::erase(digits, '-');
  const auto bytes = from_hex(digits);
  DeviceId id;
  if (!bytes || bytes->size() != id.size()) return std::nullopt;
  std::ranges::copy(*bytes, id.begin());
  return id;
}

}  // namespace velmorak::proto
