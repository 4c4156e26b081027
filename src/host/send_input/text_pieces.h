#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "host/send_input/input_op.h"

namespace velmorak::host {

// Cuts what types a text into pieces of up to `characters` characters each, so that typing can stop
// between two. A piece never parts a key's down from its up, nor the halves of a surrogate pair.
[[nodiscard]] std::vector<std::span<const InputOp>> pieces_of(std::span<const InputOp> ops,
                                                              std::size_t characters);

}  // namespace velmorak::host
