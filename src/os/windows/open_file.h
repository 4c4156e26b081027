#pragma once

#include <filesystem>

#include "os/windows/handle.h"

namespace velmorak::os {

// Opens a file without keeping anyone from reading, writing or replacing it meanwhile.
inline Handle open_file(const std::filesystem::path& file, DWORD access, DWORD disposition) {
  return own_handle(CreateFileW(file.c_str(), access,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                disposition, 0, nullptr));
}

}  // namespace velmorak::os
