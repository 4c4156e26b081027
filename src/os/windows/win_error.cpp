#include "os/windows/win_error.h"

#include <windows.h>

#include <array>

#include "os/windows/wide.h"

namespace velmorak::os {
namespace {

std::string system_message(DWORD code) {
  std::array<wchar_t, 512> text;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, code, 0, text.data(), text.size(), nullptr);
  return std::string(trim(from_wide({text.data(), length})));
}

}  // namespace

WinError WinError::from_hresult(long code) {
  return {code, system_message(static_cast<DWORD>(code))};
}

WinError WinError::from_win32(unsigned long code) {
  return {HRESULT_FROM_WIN32(code), system_message(code)};
}

WinError WinError::last() { return from_win32(GetLastError()); }

WinError::operator Error() const { return {describe(*this)}; }

std::string describe(const WinError& error) {
  const auto code = static_cast<unsigned long>(error.code);
  if (error.message.empty()) return fmt::format("0x{:08X}", code);
  return fmt::format("{} (0x{:08X})", error.message, code);
}

}  // namespace velmorak::os
