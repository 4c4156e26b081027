/*
 * Turns the arguments into `HostOptions`, left to right, and gives up at the first one it does not
 * know.
 */
#include "host/startup/options.h"

#include "os/environment.h"

namespace velmorak::host {

std::optional<HostOptions> parse_options(std::span<const std::string> arguments) {
  HostOptions options;
  for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
    if (*argument == "--background") {
      options.background = true;
    } else if (*argument == "--open-pairing") {
      options.open_pairing = true;
    } else if (*argument == "--dump-h264" && argument + 1 != arguments.end()) {
      // Steps onto the path, so the loop does not read it as a flag.
      options.dump_h264 = os::path_from_text(*++argument);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace velmorak::host
