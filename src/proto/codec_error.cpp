#include "proto/codec_error.h"

#include <utility>

namespace velmorak::proto {

std::string describe(const CodecError& error) {
  using enum CodecError::Kind;
  switch (error.kind) {
    case UnknownType:
      return fmt::format("unknown message type 0x{:02X}", error.number);
    case Truncated:
      return "truncated frame";
    case PayloadTooLarge:
      return fmt::format("payload of {} bytes is too large", error.number);
    case TrailingBytes:
      return fmt::format("{} trailing bytes", error.number);
    case InvalidValue:
      return fmt::format("invalid {}: {}", error.field, error.number);
    case InvalidFloat:
      return fmt::format("non-finite {}", error.field);
    case InvalidUtf8:
      return "invalid UTF-8";
    case StringTooLong:
      return fmt::format("string of {} bytes is too long", error.number);
    case TooManyElements:
      return fmt::format("{} elements are too many", error.number);
    case InvalidLength:
      return fmt::format("invalid {} length {}", error.field, error.number);
  }
  std::unreachable();
}

}  // namespace velmorak::proto
