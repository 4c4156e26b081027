#pragma once

#include "app/command_line.h"
#include "base/result.h"

namespace velmorak::app {

// Brings the program up and runs it to its end, on the main thread. Gives the exit code, or the
// failure that kept it from starting.
Result<int> run_app(const CommandLine& options);

}  // namespace velmorak::app
