#pragma once

#include <vector>

#include "base/bytes.h"

namespace velmorak::viewer::play {

// Cuts a recorded H.264 Annex B stream into its pictures, each with the parameter sets and other
// units that precede it, and with start codes of four bytes.
[[nodiscard]] std::vector<Bytes> access_units(ByteView stream);

}  // namespace velmorak::viewer::play
