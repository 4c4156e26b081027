#pragma once

#include <memory>

#include "host/encode/encoder.h"

namespace velmorak::host {

// OpenH264, at `size` or, when that is too large for a processor, at a smaller one.
VideoResult<std::unique_ptr<Encoder>> create_encoder(Size size, Bitrate bitrate);

}  // namespace velmorak::host
