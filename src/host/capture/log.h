#pragma once

#include "base/log.h"

namespace velmorak::host {

inline constexpr Logger kCaptureLog{"velmorak_host::capture"};

}  // namespace velmorak::host
