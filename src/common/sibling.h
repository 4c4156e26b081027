#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "os/process.h"

// The two programs are installed in one folder, and each starts the other. `name` has no extension.

namespace velmorak::common {

Result<os::DetachedProcess> start_sibling(std::string_view name,
                                          const std::vector<std::string>& arguments);

// Starts it and lets it go.
Result<> launch_sibling(std::string_view name, const std::vector<std::string>& arguments);

// False only when it ends within the time with a code other than 0. Otherwise it is left running.
Result<bool> run_sibling_and_wait(std::string_view name, const std::vector<std::string>& arguments,
                                  Duration timeout);

}  // namespace velmorak::common
