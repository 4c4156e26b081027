#pragma once

#include <cstdint>

namespace velmorak::app {

// The system's name for the app's window: an HWND, or the id of an X11 window.
enum class NativeWindow : std::uintptr_t {};

}  // namespace velmorak::app
