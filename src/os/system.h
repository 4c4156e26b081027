#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace velmorak::os {

// COMPUTERNAME. On Linux, where that is not set, the host name.
[[nodiscard]] std::optional<std::string> computer_name();

// What both programs call this computer when they talk to another.
[[nodiscard]] inline std::string read_computer_name() {
  return computer_name().value_or("Windows PC");
}

enum class SystemFamily { Windows, Linux };

[[nodiscard]] SystemFamily system_family();

// Of Windows, or of the Linux kernel.
struct SystemVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
};

[[nodiscard]] Result<SystemVersion> system_version();

// The language of the user's interface as a lower-case ISO 639 code, such as "es".
[[nodiscard]] std::string user_language();

// Makes sleeps and timers exact to a millisecond for the rest of the process's life.
void raise_timer_resolution();

}  // namespace velmorak::os
