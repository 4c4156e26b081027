/*
 * Holds the log channel shared by the sources that include it.
 */
#pragma once

#include "base/log.h"

namespace velmorak::app {

inline constexpr Logger kWebViewLog{"velmorak_app::web_view"};

}  // namespace velmorak::app
