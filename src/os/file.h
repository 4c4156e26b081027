#pragma once

#include <filesystem>
#include <optional>

#include "base/bytes.h"
#include "base/result.h"

// Small files, read and written whole. What is created here is for its owner alone: on Linux by
// its mode, on Windows by the rights that the user's folders hand down.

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

// False also when the file system cannot tell.
[[nodiscard]] inline bool file_exists(const std::filesystem::path& file) {
  std::error_code ignored;
  return std::filesystem::exists(file, ignored);
}

}  // namespace velmorak::os
