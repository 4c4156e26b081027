#pragma once

#include "host/tray/linux/glib_handles.h"

namespace velmorak::host {

// Null when it cannot be decoded.
[[nodiscard]] GObjectPtr<GdkPixbuf> program_icon(int size);

}  // namespace velmorak::host
