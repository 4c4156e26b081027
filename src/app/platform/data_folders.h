#pragma once

#include <filesystem>

#include "base/result.h"

namespace velmorak::app {

// Where the viewer keeps its identity and its paired hosts. The folder is not created here.
Result<std::filesystem::path> app_data_dir();

// The web view's profile. A fixture run has one of its own, so that it leaves the user's alone.
Result<std::filesystem::path> webview_data_dir(bool fixture_run);

}  // namespace velmorak::app
