#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/paths.h"
#include "support/temp_folder.h"

// Skips the test when the `windows` build lacks a program. scripts/test builds it first.
#define SKIP_WITHOUT_WINDOWS_PROGRAM(name)                                  \
  if (!std::filesystem::exists(velmorak::test::windows_program_path(name))) \
  GTEST_SKIP() << (name) << ".exe is not built: cmake --build --preset windows"

namespace velmorak::test {

// A Windows user's fresh profile, in which a Linux test starts programs of the `windows` build.
// They all share the network namespace and the display of the first one. Destruction ends them.
class Wine {
 public:
  Wine();
  ~Wine();

  // Runs a program such as "velmorak-host". Pass it through VirtualDisplay::command for a screen.
  Command command(std::string_view program, const std::vector<std::string>& arguments = {}) const;

  // Before the first program starts.
  void set_dpi(int dpi) const;

  // Where APPDATA and LOCALAPPDATA are, seen from Linux.
  std::filesystem::path app_data() const;
  std::filesystem::path local_app_data() const;

 private:
  TempFolder prefix_;
};

}  // namespace velmorak::test
