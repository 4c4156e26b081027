#pragma once

#include <filesystem>

#include "base/result.h"

// The user's folders under which programs make their own. Neither is created here.

namespace velmorak::os {

// APPDATA, for settings and identities. On Linux, where that is not set, the XDG config folder.
[[nodiscard]] Result<std::filesystem::path> app_data_folder();

// LOCALAPPDATA, for logs and caches. On Linux, where that is not set, the XDG state folder.
[[nodiscard]] Result<std::filesystem::path> local_app_data_folder();

}  // namespace velmorak::os
