#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmorak::test {

// A new empty folder that is removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string file_contents(const std::filesystem::path& path);

// Replaces the bytes of a file, making its folder where needed.
void set_file_contents(const std::filesystem::path& path, std::string_view contents);

}  // namespace velmorak::test
