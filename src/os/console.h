#pragma once

#include <string_view>

// Write the bytes as they are, with no carriage returns added. A program that was started without
// these streams writes nothing.

namespace velmorak::os {

void write_standard_output(std::string_view text);
void write_standard_error(std::string_view text);

}  // namespace velmorak::os
