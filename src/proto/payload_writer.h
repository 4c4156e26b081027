/*
 * Encodes fields into a buffer that the caller owns. The type of a field picks the `write`
 * overload, and a record goes back through `schema::fields`, so its fields arrive at the call
 * operator in turn. Bytes written before a failure stay in the buffer, so `error()` has to be
 * asked before they are used.
 */
#pragma once

#include <bit>
#include <limits>
#include <optional>

#include "proto/codec_error.h"
#include "proto/schema.h"

namespace velmorak::proto {

// Appends the fields that `schema::fields` hands it, and remembers the first that does not fit.
class PayloadWriter {
 public:
  explicit PayloadWriter(Bytes& out) : out_(out) {}

  void operator()(std::string_view /*name*/, const auto& field, std::string_view label = {}) {
    if (error_) return;
    label_ = label;
    write(field);
  }

  [[nodiscard]] const std::optional<CodecError>& error() const { return error_; }

 private:
  using Kind = CodecError::Kind;

  void write(schema::Number auto number) {
    for (std::size_t i = 0; i < sizeof number; ++i) {
      // Lowest byte first: a 16-bit 0x0102 is written as 02 01.
      out_.push_back(static_cast<std::uint8_t>(number >> 8 * i));
    }
  }
  void write(float number) { write(std::bit_cast<std::uint32_t>(number)); }
  void write(bool flag) { out_.push_back(flag); }
  void write(schema::Enum auto value) { write(std::to_underlying(value)); }
  void write(Modifiers modifiers) { write(modifiers.bits); }
  void write(ByteView bytes) { append(out_, bytes); }
  void write(const schema::Record auto& record) { schema::fields(*this, record); }

  void write(const std::string& text) {
    if (write_length(text.size(), Kind::StringTooLong)) write(bytes_of(text));
  }

  void write(const std::vector<DisplayInfo>& displays) {
    if (!write_length(displays.size(), Kind::TooManyElements)) return;
    // Once a display has failed, the call operator returns early and the rest add nothing.
    for (const DisplayInfo& display : displays) write(display);
  }

  // Nothing marks an absent value, so this field only works at the end of a payload.
  void write(const std::optional<Os>& os) {
    if (os) write(*os);
  }

  // A value with empty data is written like an absent one: a zero length and no timestamp.
  void write(const std::optional<RedundantAudio>& previous) {
    const std::size_t size = previous ? previous->data.size() : 0;
    if (!write_length(size, Kind::InvalidLength) || size == 0) return;
    write(previous->pts_micros);
    write(previous->data);
  }

  bool write_length(std::size_t length, Kind when_too_long) {
    // 65535 still fits. For 65536 nothing is written, not even the length.
    if (length > std::numeric_limits<std::uint16_t>::max()) {
      error_ = CodecError{when_too_long, length, label_};
      return false;
    }
    write(static_cast<std::uint16_t>(length));
    return true;
  }

  Bytes& out_;
  std::string_view label_;
  std::optional<CodecError> error_;
};

}  // namespace velmorak::proto
