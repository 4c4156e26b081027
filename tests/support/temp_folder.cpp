/*
 * Makes a folder under a random name, removes it again, and reads or replaces whole files in
 * binary mode.
 */
#include "support/temp_folder.h"

#include <fstream>
#include <random>
#include <sstream>

namespace velmorak::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::random_device random;
  // create_directory returns false for a folder that exists, so a taken name leads to another
  // draw. Other failures throw.
  do {
    path_ = fs::temp_directory_path() / ("vk" + std::to_string(random()));
  } while (!fs::create_directory(path_));
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports a failure without throwing from the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string file_contents(const fs::path& path) {
  std::ostringstream contents;
  contents << std::ifstream(path, std::ios::binary).rdbuf();
  return std::move(contents).str();
}

void set_file_contents(const fs::path& path, std::string_view contents) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  // A failed open has already set failbit, so this line throws for it at once.
  file.exceptions(std::ios::failbit | std::ios::badbit);
  file << contents << std::flush;
}

}  // namespace velmorak::test
