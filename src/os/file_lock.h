#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"

namespace velmorak::os {

// An exclusive lock on a file, by which processes take turns. It ends with this object, or with
// the process.
class FileLock {
 public:
  // Creates the file when it is missing, and waits for as long as another holder has it.
  static Result<FileLock> acquire(const std::filesystem::path& file);

 private:
  explicit FileLock(std::shared_ptr<void> open_file) : open_file_(std::move(open_file)) {}

  std::shared_ptr<void> open_file_;
};

}  // namespace velmorak::os
