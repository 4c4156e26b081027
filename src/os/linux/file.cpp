#include "os/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>

#include "os/linux/file_descriptor.h"
#include "os/linux/system_error.h"

namespace velmorak::os {
namespace {

Result<> write_all(const FileDescriptor& output, ByteView bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(output.get(), bytes.data(), bytes.size()));
    if (count < 0) return last_failure();
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return {};
}

}  // namespace

Result<std::optional<Bytes>> read_file(const std::filesystem::path& file) {
  const FileDescriptor input(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input && errno == ENOENT) return std::nullopt;
  if (!input) return last_failure();

  Bytes bytes;
  std::array<std::uint8_t, 16 * 1024> chunk;
  while (true) {
    const ssize_t count = TEMP_FAILURE_RETRY(read(input.get(), chunk.data(), chunk.size()));
    if (count < 0) return last_failure();
    if (count == 0) return bytes;
    append(bytes, ByteView(chunk).first(static_cast<std::size_t>(count)));
  }
}

Result<> write_file(const std::filesystem::path& file, ByteView bytes) {
  const FileDescriptor output(open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!output) return last_failure();
  RETURN_IF_ERROR(write_all(output, bytes));
  if (fsync(output.get()) != 0) return last_failure();
  return {};
}

Result<> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_failure();
  return {};
}

Result<> remove_file_if_exists(const std::filesystem::path& file) {
  if (unlink(file.c_str()) != 0 && errno != ENOENT) return last_failure();
  return {};
}

Result<> create_folders(const std::filesystem::path& folder) {
  std::filesystem::path ancestor;
  for (const auto& name : folder) {
    ancestor /= name;
    if (mkdir(ancestor.c_str(), 0700) != 0 && errno != EEXIST) return last_failure();
  }
  return {};
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& file) {
  FileDescriptor output(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!output) return last_failure();
  return AppendFile(std::make_shared<FileDescriptor>(std::move(output)));
}

Result<> AppendFile::append(ByteView bytes) {
  return write_all(*static_cast<const FileDescriptor*>(open_file_.get()), bytes);
}

}  // namespace velmorak::os
