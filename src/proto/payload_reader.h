#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "base/text.h"
#include "proto/codec_error.h"
#include "proto/schema.h"

namespace velmorak::proto {

// Fills the fields that `schema::fields` hands it from a payload. The first failure is the one that
// is kept; from then on there is nothing left to read, and every number comes out as zero.
class PayloadReader {
 public:
  explicit PayloadReader(ByteView payload) : unread_(payload) {}

  void operator()(std::string_view /*name*/, auto& field, std::string_view label = {}) {
    label_ = label;
    read(field);
  }

  [[nodiscard]] Result<void, CodecError> finish() const {
    if (error_) return std::unexpected(*error_);
    if (!unread_.empty()) return std::unexpected(CodecError{Kind::TrailingBytes, unread_.size()});
    return {};
  }

 private:
  using Kind = CodecError::Kind;

  // One bit above the named modifiers is accepted too.
  static constexpr std::size_t kModifierValues = 64;

  template <schema::Number T>
  void read(T& number) {
    number = 0;
    for (unsigned shift = 0; const std::uint8_t byte : take(sizeof number)) {
      number |= static_cast<T>(T{byte} << shift);
      shift += 8;
    }
  }

  void read(float& number) {
    number = std::bit_cast<float>(take_number<std::uint32_t>());
    if (!std::isfinite(number)) refuse({Kind::InvalidFloat, 0, label_});
  }

  template <schema::Enum T>
  void read(T& value) {
    value = T{take_byte_below(schema::names(value).size())};
  }

  template <std::size_t N>
  void read(std::array<std::uint8_t, N>& bytes) {
    std::ranges::copy(take(N), bytes.begin());
  }

  void read(bool& flag) { flag = take_byte_below(2) != 0; }
  void read(Modifiers& modifiers) { modifiers.bits = take_byte_below(kModifierValues); }
  void read(Bytes& rest) { rest = to_bytes(take(unread_.size())); }
  void read(schema::Record auto& record) { schema::fields(*this, record); }

  void read(std::string& text) {
    text = text_of(take(take_number<std::uint16_t>()));
    if (!is_valid_utf8(text)) refuse({Kind::InvalidUtf8});
  }

  // The list grows with what is really there, since the count is only the peer's word.
  void read(std::vector<DisplayInfo>& displays) {
    const auto count = take_number<std::uint16_t>();
    while (displays.size() < count && !error_) read(displays.emplace_back());
  }

  void read(std::optional<Os>& os) {
    if (!unread_.empty()) read(os.emplace());
  }

  void read(std::optional<RedundantAudio>& previous) {
    const auto size = take_number<std::uint16_t>();
    if (size == 0) return;
    read(previous.emplace().pts_micros);
    previous->data = to_bytes(take(size));
  }

  ByteView take(std::size_t size) {
    if (size > unread_.size()) {
      refuse({Kind::Truncated});
      return {};
    }
    return std::exchange(unread_, unread_.subspan(size)).first(size);
  }

  template <schema::Number T>
  T take_number() {
    T number;
    read(number);
    return number;
  }

  std::uint8_t take_byte_below(std::size_t limit) {
    const auto byte = take_number<std::uint8_t>();
    if (byte >= limit) refuse({Kind::InvalidValue, byte, label_});
    return byte;
  }

  void refuse(const CodecError& error) {
    if (!error_) error_ = error;
    unread_ = {};
  }

  ByteView unread_;
  std::string_view label_;
  std::optional<CodecError> error_;
};

}  // namespace velmorak::proto
