#pragma once

#include <filesystem>

#include "app/web_view/windows/webview2.h"
#include "os/windows/com_ptr.h"

// WebView2Loader.dll finds the runtime that is installed on the PC. It is taken from the program's
// own folder and from nowhere else, and stays loaded.

namespace velmorak::app::webview2 {

// Fails when there is no runtime, or no loader to ask.
Result<> find_runtime();

// Starts the runtime's processes, and dispatches window messages until they are ready. The thread
// must be in a single-threaded apartment, and everything that comes of the result belongs to it.
Result<os::ComPtr<Environment>> create_environment(const std::filesystem::path& profile_folder);

}  // namespace velmorak::app::webview2
