#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmorak::app {

// The program of that name on the PATH. Folders that are given relative are passed over.
[[nodiscard]] std::optional<std::filesystem::path> find_program(std::string_view name);

}  // namespace velmorak::app
