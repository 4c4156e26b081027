#include "base/text.h"

#include <cstdint>

namespace velmorak {
namespace {

constexpr char32_t kHighSurrogates = 0xD800;
constexpr char32_t kLowSurrogates = 0xDC00;
constexpr char32_t kFirstSupplementary = 0x10000;

bool is_in_block(char32_t unit, char32_t surrogates) { return (unit & ~0x3FFU) == surrogates; }

std::string shift_letters(std::string_view text, char from, char to) {
  std::string shifted(text);
  for (char& c : shifted) {
    if (c >= from && c < from + 26) c = static_cast<char>(c - from + to);
  }
  return shifted;
}

}  // namespace

std::optional<char32_t> take_code_point(std::string_view& text) {
  const auto lead = static_cast<std::uint8_t>(text.front());
  text.remove_prefix(1);
  if (lead < 0x80) return lead;
  if (lead < 0xC2 || lead > 0xF4) return std::nullopt;

  // The second byte's narrower range rules out overlong forms, surrogates and values too large.
  int low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  int high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  const int following = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t code_point = lead & (0x3FU >> following);
  for (int i = 0; i < following; ++i, low = 0x80, high = 0xBF) {
    if (text.empty()) return std::nullopt;
    const auto byte = static_cast<std::uint8_t>(text.front());
    if (byte < low || byte > high) return std::nullopt;
    code_point = code_point << 6 | (byte & 0x3FU);
    text.remove_prefix(1);
  }
  return code_point;
}

void append_utf8(std::string& text, char32_t code_point) {
  if (code_point < 0x80) {
    text += static_cast<char>(code_point);
    return;
  }
  const int following = code_point < 0x800 ? 1 : code_point < kFirstSupplementary ? 2 : 3;
  text += static_cast<char>(0xFF80U >> following | code_point >> (6 * following));
  for (int i = following - 1; i >= 0; --i) {
    text += static_cast<char>(0x80 | (code_point >> (6 * i) & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    if (!take_code_point(text)) return false;
  }
  return true;
}

std::u32string to_utf32(std::string_view text) {
  std::u32string code_points;
  while (!text.empty()) code_points += take_code_point(text).value_or(kReplacementCharacter);
  return code_points;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string units;
  for (const char32_t code_point : to_utf32(text)) {
    if (code_point < kFirstSupplementary) {
      units += static_cast<char16_t>(code_point);
    } else {
      units += static_cast<char16_t>(kHighSurrogates + ((code_point - kFirstSupplementary) >> 10));
      units += static_cast<char16_t>(kLowSurrogates + (code_point & 0x3FF));
    }
  }
  return units;
}

std::string to_utf8(std::u32string_view text) {
  std::string bytes;
  for (const char32_t code_point : text) append_utf8(bytes, code_point);
  return bytes;
}

std::string to_utf8(std::u16string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code_point = text[i];
    if (is_in_block(code_point, kHighSurrogates) && i + 1 < text.size() &&
        is_in_block(text[i + 1], kLowSurrogates)) {
      code_point = kFirstSupplementary + ((code_point & 0x3FF) << 10 | (text[++i] & 0x3FFU));
    } else if (is_in_block(code_point, kHighSurrogates) ||
               is_in_block(code_point, kLowSurrogates)) {
      code_point = kReplacementCharacter;
    }
    append_utf8(bytes, code_point);
  }
  return bytes;
}

bool is_white_space(char32_t code_point) {
  constexpr std::u32string_view kSingles = U" \x85\xA0\u1680\u2028\u2029\u202F\u205F\u3000";
  return (code_point >= 0x09 && code_point <= 0x0D) ||
         (code_point >= 0x2000 && code_point <= 0x200A) || kSingles.contains(code_point);
}

bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

std::string_view trim(std::string_view text) {
  const char* first = nullptr;
  const char* last = nullptr;
  while (!text.empty()) {
    const char* start = text.data();
    if (is_white_space(take_code_point(text).value_or(kReplacementCharacter))) continue;
    if (!first) first = start;
    last = text.data();
  }
  return {first, last};
}

std::string ascii_lower(std::string_view text) { return shift_letters(text, 'A', 'a'); }

std::string ascii_upper(std::string_view text) { return shift_letters(text, 'a', 'A'); }

}  // namespace velmorak
