/*
 * Tries the folders of the PATH in their order and returns the first absolute path this user may
 * execute, or nothing when none fits or PATH is unset.
 */
#include "app/platform/linux/search_path.h"

#include <unistd.h>

#include <sstream>

#include "os/environment.h"

namespace velmorak::app {

std::optional<std::filesystem::path> find_program(std::string_view name) {
  std::istringstream folders(os::environment_path("PATH").value_or("").native());
  for (std::string folder; std::getline(folders, folder, ':');) {
    auto program = std::filesystem::path(folder) / name;
    // An empty entry, as in "/bin::/usr/bin", leaves just the bare name, which is relative and so
    // skipped.
    if (program.is_absolute() && access(program.c_str(), X_OK) == 0) return program;
  }
  return std::nullopt;
}

}  // namespace velmorak::app
