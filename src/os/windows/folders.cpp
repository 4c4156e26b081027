#include "os/folders.h"

#include "os/environment.h"

namespace velmorak::os {
namespace {

Result<std::filesystem::path> folder_named_by(const std::string& variable) {
  if (auto folder = environment_path(variable)) return *std::move(folder);
  return fail("{} is not set", variable);
}

}  // namespace

Result<std::filesystem::path> app_data_folder() { return folder_named_by("APPDATA"); }

Result<std::filesystem::path> local_app_data_folder() { return folder_named_by("LOCALAPPDATA"); }

}  // namespace velmorak::os
