#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorak::proto {

// Why bytes are no message, or why a message does not fit a frame.
struct CodecError {
  enum class Kind {
    UnknownType,
    Truncated,
    PayloadTooLarge,
    TrailingBytes,
    InvalidValue,
    InvalidFloat,
    InvalidUtf8,
    StringTooLong,
    TooManyElements,
    InvalidLength,
  };

  Kind kind;
  std::uint64_t number = 0;  // The offending byte, length or count.
  std::string_view field;    // A literal such as "hello.role".

  bool operator==(const CodecError&) const = default;
};

[[nodiscard]] std::string describe(const CodecError& error);

}  // namespace velmorak::proto
