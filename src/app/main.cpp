// velmorak-app: shows and controls another computer.

#include <cstdio>
#include <cstdlib>

#include "app/app_log.h"
#include "app/command_line.h"
#include "app/start_up.h"
#include "base/build_settings.h"
#include "os/console.h"
#include "os/environment.h"

namespace velmorak::app {
namespace {

int app_main(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && (arguments[0] == "--version" || arguments[0] == "-V")) {
    os::write_standard_output(fmt::format("velmorak-app {}\n", build_settings::kVersion));
    return 0;
  }
  const auto options = parse_command_line(arguments);
  if (!options) {
    os::write_standard_error(usage_text() + "\n");
    return 1;
  }

  start_log({{"velmorak_app", options->verbose ? LogLevel::Debug : LogLevel::Info},
             {"velmorak_viewer", LogLevel::Info}});
  const auto exit_code = run_app(*options);
  if (!exit_code) kAppLog.error("{}", exit_code.error());
  return exit_code.value_or(1);
}

}  // namespace
}  // namespace velmorak::app

int main(int argc, char** argv) {
  const int exit_code = velmorak::app::app_main(velmorak::os::arguments(argc, argv));
  // The update check and a session that is still closing end with the process. They may log to the
  // last, so no static object is destroyed under them.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}
