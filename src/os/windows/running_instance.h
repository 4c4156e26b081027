#pragma once

#include <windows.h>

#include <string_view>

#include "os/windows/win_error.h"

namespace velmorak::os {

// Waits for the first instance's window of that class, and lets its process take the foreground.
WinResult<HWND> find_running_instance(std::string_view window_class);

}  // namespace velmorak::os
