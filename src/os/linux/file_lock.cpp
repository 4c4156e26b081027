#include "os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "os/linux/file_descriptor.h"
#include "os/linux/system_error.h"

namespace velmorak::os {

Result<FileLock> FileLock::acquire(const std::filesystem::path& file) {
  FileDescriptor held(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!held || TEMP_FAILURE_RETRY(flock(held.get(), LOCK_EX)) != 0) return last_failure();
  return FileLock(std::make_shared<FileDescriptor>(std::move(held)));
}

}  // namespace velmorak::os
