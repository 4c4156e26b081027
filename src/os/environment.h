#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmorak::os {

// The arguments after the program's name, in UTF-8 whatever the system's code page is.
[[nodiscard]] std::vector<std::string> arguments(int argc, char** argv);

// Nothing when the variable is not set. An empty value is a value.
[[nodiscard]] std::optional<std::filesystem::path> environment_path(const std::string& name);

// Also nothing when the value is not valid Unicode.
[[nodiscard]] std::optional<std::string> environment_text(const std::string& name);

// Between paths and UTF-8. Unlike the standard library's conversions, these never throw.
[[nodiscard]] std::filesystem::path path_from_text(std::string_view text);
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace velmorak::os
