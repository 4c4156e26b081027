#pragma once

#include <filesystem>
#include <string_view>

namespace velmorak::test {

// A file of the source tree, such as "tests/support/sandbox".
std::filesystem::path source_path(std::string_view relative);

// A program of this build, such as "velmorak-host". List it under DEPENDS of the test.
std::filesystem::path program_path(std::string_view name);

// A program or a test's helper program of the `windows` build, which may not have been built.
std::filesystem::path windows_program_path(std::string_view name);

}  // namespace velmorak::test
