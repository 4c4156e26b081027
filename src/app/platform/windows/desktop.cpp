#include "app/platform/desktop.h"

#include <windows.h>

// Needs the types of windows.h.
#include <shellapi.h>

#include "os/windows/com_ptr.h"
#include "os/windows/system_function.h"
#include "os/windows/wide.h"

namespace velmorak::app {
namespace {

std::optional<std::string> text_of_open_clipboard() {
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const auto* units = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  if (units == nullptr) return std::nullopt;
  // Whoever filled the clipboard may have left the terminator out.
  const std::wstring_view block(units, GlobalSize(data) / sizeof(wchar_t));
  std::string text = os::from_wide(block.substr(0, block.find(L'\0')));
  GlobalUnlock(data);
  return text;
}

}  // namespace

std::optional<std::string> clipboard_text() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  auto text = text_of_open_clipboard();
  CloseClipboard();
  return text;
}

void open_in_browser(std::string_view url) {
  // The shell may hand the address on through COM, which has not started when the runtime is
  // missing.
  const auto apartment = os::ComApartment::enter(COINIT_APARTMENTTHREADED);
  ShellExecuteW(nullptr, L"open", os::to_wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool is_packaged_app() {
  auto* const package_name = os::system_function<LONG WINAPI(UINT32*, wchar_t*)>(
      L"kernel32.dll", "GetCurrentPackageFullName");
  UINT32 length = 0;
  return package_name && package_name(&length, nullptr) != APPMODEL_ERROR_NO_PACKAGE;
}

}  // namespace velmorak::app
