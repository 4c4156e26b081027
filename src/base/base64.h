#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/result.h"

// The standard alphabet, with padding.

namespace velmorak {

[[nodiscard]] std::string to_base64(ByteView bytes);

// Saves a copy where the result is part of a longer text, as it is for every video frame.
void append_base64(std::string& text, ByteView bytes);

// Takes only what `to_base64` writes: no white space, no missing padding, no stray last bits.
[[nodiscard]] Result<Bytes> from_base64(std::string_view text);

}  // namespace velmorak
