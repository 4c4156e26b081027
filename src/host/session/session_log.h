#pragma once

#include "base/log.h"

namespace velmorak::host {

inline constexpr Logger kSessionLog{"velmorak_host::session"};

}  // namespace velmorak::host
