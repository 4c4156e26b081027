#pragma once

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace velmorak::host {

// What a running process holds in memory now.
inline double resident_megabytes(int process) {
  const std::string status = test::file_contents(fmt::format("/proc/{}/status", process));
  constexpr std::string_view kField = "VmRSS:";
  const std::size_t field = status.find(kField);
  if (field == std::string::npos) throw std::runtime_error("the process has ended");
  return std::stod(status.substr(field + kField.size())) / 1024;
}

}  // namespace velmorak::host
