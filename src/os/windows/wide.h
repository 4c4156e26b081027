#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

// Between our UTF-8 and the system's UTF-16. What is malformed becomes U+FFFD.

namespace velmorak::os {

[[nodiscard]] inline std::wstring to_wide(std::string_view text) {
  const std::u16string units = to_utf16(text);
  return {units.begin(), units.end()};
}

[[nodiscard]] inline std::string from_wide(std::wstring_view text) {
  return to_utf8(std::u16string(text.begin(), text.end()));
}

}  // namespace velmorak::os
