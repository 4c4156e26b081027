#include "os/folders.h"

#include "os/linux/xdg.h"

namespace velmorak::os {

Result<std::filesystem::path> app_data_folder() {
  if (auto folder = environment_path("APPDATA")) return *folder;
  if (auto folder = xdg_folder("XDG_CONFIG_HOME", ".config")) return *folder;
  return fail("APPDATA is not set");
}

Result<std::filesystem::path> local_app_data_folder() {
  if (auto folder = environment_path("LOCALAPPDATA")) return *folder;
  if (auto folder = xdg_folder("XDG_STATE_HOME", ".local/state")) return *folder;
  return fail("LOCALAPPDATA is not set");
}

}  // namespace velmorak::os
