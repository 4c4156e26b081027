#include "common/sibling.h"

#include <thread>

#include "os/environment.h"
#include "os/file.h"

namespace velmorak::common {

Result<os::DetachedProcess> start_sibling(std::string_view name,
                                          const std::vector<std::string>& arguments) {
  ASSIGN_OR_RETURN(auto executable, os::own_executable());
  executable.replace_filename(os::executable_name(name));
  if (!os::file_exists(executable)) return fail("{} not found", os::path_text(executable));
  return os::DetachedProcess::start(executable, arguments);
}

Result<> launch_sibling(std::string_view name, const std::vector<std::string>& arguments) {
  RETURN_IF_ERROR(start_sibling(name, arguments));
  return {};
}

Result<bool> run_sibling_and_wait(std::string_view name, const std::vector<std::string>& arguments,
                                  Duration timeout) {
  constexpr auto kPollInterval = 50ms;
  ASSIGN_OR_RETURN(const auto sibling, start_sibling(name, arguments));
  const Instant deadline = Clock::now() + timeout;
  while (true) {
    ASSIGN_OR_RETURN(const auto exit_code, sibling.exit_code());
    if (exit_code) return *exit_code == 0;
    if (Clock::now() >= deadline) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace velmorak::common
