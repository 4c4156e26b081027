#include "os/system.h"

#include <windows.h>

// Needs the types of windows.h.
#include <mmsystem.h>

#include <array>

#include "os/environment.h"
#include "os/windows/system_function.h"
#include "os/windows/wide.h"
#include "os/windows/win_error.h"

namespace velmorak::os {

std::optional<std::string> computer_name() { return environment_text("COMPUTERNAME"); }

SystemFamily system_family() { return SystemFamily::Windows; }

Result<SystemVersion> system_version() {
  // GetVersionExW reports the newest version that the manifest names, not the one that runs.
  const auto get_version =
      system_function<LONG WINAPI(OSVERSIONINFOW*)>(L"ntdll.dll", "RtlGetVersion");
  if (!get_version) return last_failure();
  OSVERSIONINFOW version{.dwOSVersionInfoSize = sizeof version};
  if (const LONG status = get_version(&version); status < 0) {
    return std::unexpected(WinError::from_hresult(HRESULT_FROM_NT(status)));
  }
  return SystemVersion{version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber};
}

std::string user_language() {
  std::array<wchar_t, 9> code{};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (!GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, code.data(), code.size())) return "en";
  return from_wide(code.data());
}

void raise_timer_resolution() {
  timeBeginPeriod(1);

  // Windows 11 takes the resolution back from a process whose windows are all out of sight, as the
  // host's nearly always are, unless it is told not to. Older versions refuse this call.
  PROCESS_POWER_THROTTLING_STATE never{
      .Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION,
      .ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION,
      .StateMask = 0};
  const auto set_information =
      system_function<decltype(SetProcessInformation)>(L"kernel32.dll", "SetProcessInformation");
  if (set_information) {
    set_information(GetCurrentProcess(), ProcessPowerThrottling, &never, sizeof never);
  }
}

}  // namespace velmorak::os
