#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "os/environment.h"

namespace velmorak::os {

// The folder that an XDG variable names, or else its usual place under HOME.
inline std::optional<std::filesystem::path> xdg_folder(const std::string& variable,
                                                       const std::filesystem::path& under_home) {
  if (auto folder = environment_path(variable); folder && folder->is_absolute()) return folder;
  if (auto home = environment_path("HOME"); home && home->is_absolute()) return *home / under_home;
  return std::nullopt;
}

}  // namespace velmorak::os
