#pragma once

#include <optional>
#include <string>
#include <string_view>

// Every std::string that holds text holds UTF-8.

namespace velmorak {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Removes the first character from a text that is not empty. Bytes that are no character yield
// nothing, and are removed up to where the next one could start.
std::optional<char32_t> take_code_point(std::string_view& text);

void append_utf8(std::string& text, char32_t code_point);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The conversions put U+FFFD in place of whatever is malformed.
[[nodiscard]] std::u32string to_utf32(std::string_view text);
[[nodiscard]] std::u16string to_utf16(std::string_view text);
[[nodiscard]] std::string to_utf8(std::u32string_view text);
[[nodiscard]] std::string to_utf8(std::u16string_view text);

// Unicode's White_Space property and its general category Cc.
[[nodiscard]] bool is_white_space(char32_t code_point);
[[nodiscard]] bool is_control(char32_t code_point);

// Without Unicode white space at either end.
[[nodiscard]] std::string_view trim(std::string_view text);

[[nodiscard]] std::string ascii_lower(std::string_view text);
[[nodiscard]] std::string ascii_upper(std::string_view text);

}  // namespace velmorak
