#include "os/file_lock.h"

#include "os/windows/open_file.h"
#include "os/windows/win_error.h"

namespace velmorak::os {

Result<FileLock> FileLock::acquire(const std::filesystem::path& file) {
  Handle held = open_file(file, GENERIC_WRITE, OPEN_ALWAYS);
  OVERLAPPED from_start{};
  if (!held ||
      !LockFileEx(held.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from_start)) {
    return last_failure();
  }
  return FileLock(std::move(held));
}

}  // namespace velmorak::os
