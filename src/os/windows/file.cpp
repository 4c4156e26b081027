#include "os/file.h"

#include <array>

#include "os/windows/open_file.h"
#include "os/windows/win_error.h"

namespace velmorak::os {
namespace {

bool was_not_found() {
  const DWORD code = GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

Result<> write_all(HANDLE output, ByteView bytes) {
  while (!bytes.empty()) {
    DWORD count = 0;
    if (!WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr)) {
      return last_failure();
    }
    bytes = bytes.subspan(count);
  }
  return {};
}

}  // namespace

Result<std::optional<Bytes>> read_file(const std::filesystem::path& file) {
  const Handle input = open_file(file, GENERIC_READ, OPEN_EXISTING);
  if (!input && was_not_found()) return std::nullopt;
  if (!input) return last_failure();

  Bytes bytes;
  std::array<std::uint8_t, 16 * 1024> chunk;
  while (true) {
    DWORD count = 0;
    if (!ReadFile(input.get(), chunk.data(), chunk.size(), &count, nullptr)) return last_failure();
    if (count == 0) return bytes;
    append(bytes, ByteView(chunk).first(count));
  }
}

Result<> write_file(const std::filesystem::path& file, ByteView bytes) {
  const Handle output = open_file(file, GENERIC_WRITE, CREATE_ALWAYS);
  if (!output) return last_failure();
  RETURN_IF_ERROR(write_all(output.get(), bytes));
  if (!FlushFileBuffers(output.get())) return last_failure();
  return {};
}

Result<> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return last_failure();
  return {};
}

Result<> remove_file_if_exists(const std::filesystem::path& file) {
  if (!DeleteFileW(file.c_str()) && !was_not_found()) return last_failure();
  return {};
}

Result<> create_folders(const std::filesystem::path& folder) {
  if (folder.empty() || file_exists(folder)) return {};
  if (folder.has_relative_path()) RETURN_IF_ERROR(create_folders(folder.parent_path()));
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return last_failure();
  }
  return {};
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& file) {
  Handle output = open_file(file, FILE_APPEND_DATA, OPEN_ALWAYS);
  if (!output) return last_failure();
  return AppendFile(std::move(output));
}

Result<> AppendFile::append(ByteView bytes) { return write_all(open_file_.get(), bytes); }

}  // namespace velmorak::os
