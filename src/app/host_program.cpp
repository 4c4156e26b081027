#include "app/host_program.h"

#include "app/app_log.h"
#include "common/sibling.h"
#include "os/environment.h"

namespace velmorak::app {
namespace {

constexpr std::string_view kHostProgram = "velmorak-host";

// A host that is still running after this long was not running before, and shows the window itself.
constexpr auto kOpenPairingLimit = 10s;

}  // namespace

void start_host() {
  const auto no_host = os::environment_path("VELMORAK_NO_HOST");
  if (no_host && !no_host->empty() && *no_host != "0") return;

  if (const auto started = common::launch_sibling(kHostProgram, {"--background"})) {
    kAppLog.info("started velmorak-host");
  } else {
    kAppLog.warn("starting velmorak-host: {}", started.error());
  }
}

bool open_pairing_on_host() {
  const auto ok = common::run_sibling_and_wait(kHostProgram, {"--open-pairing"}, kOpenPairingLimit);
  if (!ok) {
    kAppLog.error("starting velmorak-host --open-pairing: {}", ok.error());
  } else if (!*ok) {
    kAppLog.error("velmorak-host --open-pairing failed");
  }
  return ok.value_or(false);
}

}  // namespace velmorak::app
