#include "os/system.h"

#include <sys/utsname.h>

#include <cstdio>

#include "base/text.h"
#include "os/environment.h"
#include "os/linux/system_error.h"

namespace velmorak::os {

std::optional<std::string> computer_name() {
  if (auto name = environment_text("COMPUTERNAME")) return name;
  utsname system{};
  if (uname(&system) != 0 || !is_valid_utf8(system.nodename)) return std::nullopt;
  return system.nodename;
}

SystemFamily system_family() { return SystemFamily::Linux; }

Result<SystemVersion> system_version() {
  utsname system{};
  if (uname(&system) != 0) return last_failure();
  SystemVersion version;
  std::sscanf(system.release, "%u.%u.%u", &version.major, &version.minor, &version.build);
  return version;
}

std::string user_language() {
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string locale = environment_text(variable).value_or("");
    if (!locale.empty()) return ascii_lower(locale.substr(0, locale.find_first_of("_.@:")));
  }
  return "en";
}

// Linux timers are that exact already.
void raise_timer_resolution() {}

}  // namespace velmorak::os
