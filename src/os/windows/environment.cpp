#include "os/environment.h"

#include <windows.h>

// Needs the types of windows.h.
#include <shellapi.h>

#include "os/windows/handle.h"
#include "os/windows/wide.h"

namespace velmorak::os {

std::vector<std::string> arguments(int, char**) {
  int count = 0;
  const Owned<wchar_t**, LocalFree> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> texts;
  for (int i = 1; i < count; ++i) texts.push_back(from_wide(wide.get()[i]));
  return texts;
}

std::optional<std::filesystem::path> environment_path(const std::string& name) {
  constexpr DWORD kLongestValue = 32'767;
  std::wstring value(kLongestValue, L'\0');
  SetLastError(ERROR_SUCCESS);
  value.resize(GetEnvironmentVariableW(to_wide(name).c_str(), value.data(), kLongestValue));
  if (value.empty() && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return value;
}

std::optional<std::string> environment_text(const std::string& name) {
  const auto value = environment_path(name);
  if (!value) return std::nullopt;
  std::string text = path_text(*value);
  if (to_wide(text) != value->native()) return std::nullopt;
  return text;
}

std::filesystem::path path_from_text(std::string_view text) { return to_wide(text); }

std::string path_text(const std::filesystem::path& path) { return from_wide(path.native()); }

}  // namespace velmorak::os
