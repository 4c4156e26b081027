#include "os/environment.h"

#include <cstdlib>

#include "base/text.h"

namespace velmorak::os {

std::vector<std::string> arguments(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, argv + argc};
}

std::optional<std::filesystem::path> environment_path(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return value;
}

std::optional<std::string> environment_text(const std::string& name) {
  const auto value = environment_path(name);
  if (!value || !is_valid_utf8(value->native())) return std::nullopt;
  return value->native();
}

std::filesystem::path path_from_text(std::string_view text) { return text; }

std::string path_text(const std::filesystem::path& path) { return path.native(); }

}  // namespace velmorak::os
