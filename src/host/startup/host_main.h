#pragma once

#include <span>
#include <string>

namespace velmorak::host {

// The whole life of velmorak-host, on the main thread. Takes the arguments after the program's
// name and returns the exit status.
int host_main(std::span<const std::string> arguments);

}  // namespace velmorak::host
