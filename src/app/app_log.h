#pragma once

#include "base/log.h"

namespace velmorak::app {

// The start-up, the event loop and the page's bridge all log under this target.
inline constexpr Logger kAppLog{"velmorak_app::app"};

}  // namespace velmorak::app
