#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "base/bytes.h"
#include "base/result.h"

// Files, mostly small ones that are read and written whole. What is created here is for its owner
// alone: on Linux by its mode, on Windows by the rights that the user's folders hand down.

namespace velmorak::os {

// Nothing when the file does not exist.
[[nodiscard]] Result<std::optional<Bytes>> read_file(const std::filesystem::path& file);

// Creates or truncates the file, and returns when the bytes are on the disk.
Result<> write_file(const std::filesystem::path& file, ByteView bytes);

// Renames in one step, so that a reader of `to` sees its old content or the new one.
Result<> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

Result<> remove_file_if_exists(const std::filesystem::path& file);

// Creates the folder and its missing ancestors.
Result<> create_folders(const std::filesystem::path& folder);

// A file that only grows. Others may read, write and delete it while it is open.
class AppendFile {
 public:
  // Creates the file when it is missing.
  static Result<AppendFile> open(const std::filesystem::path& file);

  Result<> append(ByteView bytes);

 private:
  explicit AppendFile(std::shared_ptr<void> open_file) : open_file_(std::move(open_file)) {}

  std::shared_ptr<void> open_file_;
};

// False also when the file system cannot tell.
[[nodiscard]] inline bool file_exists(const std::filesystem::path& file) {
  std::error_code ignored;
  return std::filesystem::exists(file, ignored);
}

}  // namespace velmorak::os
