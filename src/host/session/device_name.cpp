#include "host/session/device_name.h"

#include <algorithm>

#include "base/text.h"

namespace velmorak::host {
namespace {

constexpr std::size_t kLongestName = 64;

struct CodePoints {
  char32_t first;
  char32_t last;
};

// Format and private-use characters. U+200D is not among them, since it holds emoji together.
constexpr CodePoints kInvisible[] = {
    {0x00AD, 0x00AD},    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200C},    {0x200E, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},
    {0x2066, 0x206F},    {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD},  {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A},  {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0xFFFFD},
    {0x100000, 0x10FFFD}};

bool is_invisible(char32_t c) {
  return std::ranges::any_of(kInvisible,
                             [c](CodePoints range) { return range.first <= c && c <= range.last; });
}

}  // namespace

std::optional<std::string> clean_device_name(std::string_view name) {
  std::u32string clean;
  for (const char32_t c : to_utf32(name)) {
    if (clean.size() == kLongestName) break;
    if (is_control(c) || is_white_space(c)) {
      if (!clean.empty() && !clean.ends_with(U' ')) clean += U' ';
    } else if (!is_invisible(c)) {
      clean += c;
    }
  }
  if (clean.ends_with(U' ')) clean.pop_back();
  if (clean.empty()) return std::nullopt;
  return to_utf8(clean);
}

}  // namespace velmorak::host
