#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmorak::app {

// One or more ASCII digits that fit 64 bits, and nothing else.
inline std::optional<std::uint64_t> parse_digits(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), value);
  if (error != std::errc{} || end != text.end()) return std::nullopt;
  return value;
}

// The same after an optional "+".
inline std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_digits(text);
}

}  // namespace velmorak::app
