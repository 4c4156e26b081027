#pragma once

#include <cerrno>
#include <system_error>

#include "base/result.h"

namespace velmorak::os {

// The system's text for an errno value, as the failure of a Result.
[[nodiscard]] inline std::unexpected<Error> failure(int code) {
  return fail("{} (os error {})", std::generic_category().message(code), code);
}

[[nodiscard]] inline std::unexpected<Error> last_failure() { return failure(errno); }

}  // namespace velmorak::os
