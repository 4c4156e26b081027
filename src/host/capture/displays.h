#pragma once

#include <vector>

#include "proto/message.h"

namespace velmorak::host {

// The displays that can be streamed: always one, the primary, in physical pixels as it is now. A
// display that cannot be read has no size. Safe on any thread.
std::vector<proto::DisplayInfo> list_displays();

// Whether the system tells the calling thread physical sizes, as X11 always does.
bool is_per_monitor_dpi_aware();

}  // namespace velmorak::host
