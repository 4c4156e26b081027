#include "os/console.h"

#include <windows.h>

namespace velmorak::os {
namespace {

void write(DWORD stream, std::string_view text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

void write_standard_output(std::string_view text) { write(STD_OUTPUT_HANDLE, text); }

void write_standard_error(std::string_view text) { write(STD_ERROR_HANDLE, text); }

}  // namespace velmorak::os
