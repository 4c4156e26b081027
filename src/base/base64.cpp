#include "base/base64.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmorak {
namespace {

constexpr std::string_view kSymbols =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Looking up twelve bits at a time halves the work for a table that still fits the fastest cache.
constexpr auto kSymbolPairs = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kSymbols[i >> 6], kSymbols[i & 63]};
  return pairs;
}();

constexpr std::uint8_t kNoSymbol = 0xFF;
constexpr auto kValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNoSymbol);
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<std::uint8_t>(kSymbols[i])] = i;
  return values;
}();

void encode_group(const std::uint8_t* three, char* four) {
  const std::uint32_t bits = three[0] << 16 | three[1] << 8 | three[2];
  std::memcpy(four, kSymbolPairs[bits >> 12].data(), 2);
  std::memcpy(four + 2, kSymbolPairs[bits & 0xFFF].data(), 2);
}

}  // namespace

std::string to_base64(ByteView bytes) {
  std::string text;
  append_base64(text, bytes);
  return text;
}

void append_base64(std::string& text, ByteView bytes) {
  const std::size_t start = text.size();
  text.resize(start + (bytes.size() + 2) / 3 * 4);
  char* out = text.data() + start;
  for (; bytes.size() >= 3; bytes = bytes.subspan(3), out += 4) encode_group(bytes.data(), out);
  if (bytes.empty()) return;

  std::array<std::uint8_t, 3> last{};
  std::ranges::copy(bytes, last.begin());
  encode_group(last.data(), out);
  std::fill(out + 1 + bytes.size(), out + 4, '=');
}

Result<Bytes> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return fail("invalid base64 length {}", text.size());
  for (int pad = 0; pad < 2 && text.ends_with('='); ++pad) text.remove_suffix(1);

  Bytes bytes(text.size() * 3 / 4);
  auto out = bytes.begin();
  std::uint32_t bits = 0;
  unsigned held = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t value = kValues[static_cast<std::uint8_t>(text[i])];
    if (value == kNoSymbol) return fail("invalid base64 symbol at offset {}", i);
    bits = bits << 6 | value;
    held += 6;
    if (held >= 8) {
      held -= 8;
      *out++ = static_cast<std::uint8_t>(bits >> held);
    }
  }
  if (bits % (1U << held) != 0) return fail("invalid last base64 symbol");
  return bytes;
}

}  // namespace velmorak
