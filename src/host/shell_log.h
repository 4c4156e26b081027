/*
 * Loggers that the start-up and exit code share, under one name prefix.
 */
#pragma once

#include "base/log.h"

namespace velmorak::host {

inline constexpr Logger kMainLog{"velmorak_host::windows_main"};
inline constexpr Logger kTrayLog{"velmorak_host::tray"};

}  // namespace velmorak::host
