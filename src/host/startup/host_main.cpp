/*
 * Runs the host from its arguments to its exit status. `host_main` answers a lone version request,
 * parses the options, starts logging and takes the instance lock; a second start leaves the work
 * to the host that runs. The first one opens the desktop, starts the network side and stays in the
 * tray loop. Session events pass from one channel through a relay task into a second one that the
 * tray reads. After the loop, input and LAN advertising stop before the endpoint closes, and a
 * deadline covers the remaining destruction.
 */
#include "host/startup/host_main.h"

#include <cstdlib>

#include "base/build_settings.h"
#include "base/bytes.h"
#include "base/race.h"
#include "common/store/sealed_file.h"
#include "host/capture/displays.h"
#include "host/net/endpoint.h"
#include "host/session/accept_loop.h"
#include "host/shell_log.h"
#include "host/startup/exit_deadline.h"
#include "host/startup/network_startup.h"
#include "host/startup/options.h"
#include "host/tray/desktop.h"
#include "host/tray/tray_ui.h"
#include "os/console.h"
#include "os/file.h"
#include "os/folders.h"
#include "os/single_instance.h"
#include "os/system.h"

namespace velmorak::host {
namespace {

// Two separate waits, one after the other: the endpoint's goodbye, then the destruction of what is
// left. Together they add about three seconds at most.
constexpr auto kEndpointCloseLimit = 2s;
constexpr auto kThreadStopLimit = 1s;

// A second start logs into the same file while the first runs, so each line is one append.
Result<> open_log_file() {
  ASSIGN_OR_RETURN(const auto local_app_data, os::local_app_data_folder());
  const auto folder = local_app_data / "Velmorak";
  RETURN_IF_ERROR(os::create_folders(folder));
  ASSIGN_OR_RETURN(auto file, os::AppendFile::open(folder / "host.log"));
  log_to([file = std::move(file)](std::string_view line) mutable {
    // There is nowhere left to report a failed log write.
    (void)file.append(bytes_of(line));
  });
  return {};
}

void start_logging() {
  start_log({{"velmorak_host", LogLevel::Info}});
  if (const auto opened = open_log_file(); !opened) {
    kMainLog.warn("logging to a file failed: {}", opened.error());
  }
}

// A plain second start counts as success. Only a failed request to open pairing gives the caller a
// failing exit status.
int leave_to_running_host(const HostOptions& options) {
  if (!options.open_pairing) {
    kMainLog.warn("already running");
    return EXIT_SUCCESS;
  }
  if (const auto asked = signal_running_host(); !asked) {
    kMainLog.error("asking the running host to open pairing: {}", asked.error());
    return EXIT_FAILURE;
  }
  kMainLog.info("asked the running host to open pairing");
  return EXIT_SUCCESS;
}

void log_displays() {
  if (!is_per_monitor_dpi_aware()) {
    kMainLog.warn("not per-monitor DPI aware: display sizes may be scaled, not physical pixels");
  }
  kMainLog.info("displays", field("displays", proto::describe_displays(list_displays())));
}

// The lambdas hold references into `network`, so it must outlive the `TrayUi` that gets them.
// `lan` refers to the owning pointer itself, so the null check sees its state at the time of the
// call.
HostControls controls_of(NetworkState& network) {
  HostShared& shared = *network.shared;
  return {
      .fingerprint = proto::format_fingerprint(describe(shared.endpoint_id())),
      .new_pairing_invite = [&shared] { return shared.new_pairing_invite(); },
      .cancel_pairing_offer = [&shared] { shared.cancel_pairing_offer(); },
      .forget_all = [&shared] { return shared.forget_all(); },
      .pair_requests_allowed = [&shared] { return shared.pair_requests_allowed(); },
      .set_pair_requests_allowed =
          [&shared, &lan = network.lan](bool allowed) {
            shared.set_pair_requests_allowed(allowed);
            if (lan) lan->set_pair(allowed);
          },
  };
}

// The UI thread sleeps in the desktop's loop, not on the channel, so somebody has to wake it.
Task<> tray_event_relay(Receiver<TrayEvent> from_sessions, Sender<TrayEvent> to_ui,
                        Desktop& desktop) {
  // Ends when the receive yields nothing. Each event is put in the UI's channel before the
  // wake-up, so that the woken thread can find it.
  while (true) {
    auto event = co_await from_sessions.receive();
    if (!event) co_return;
    to_ui.try_send(*std::move(event));
    desktop.announce_events();
  }
}

// Returns when the user quits.
Result<> run_tray(Desktop& desktop, const HostOptions& options, Runtime& runtime,
                  NetworkState& network, Receiver<TrayEvent> from_sessions) {
  auto [to_ui, ui_events] = channel<TrayEvent>();
  TrayUi ui(desktop, controls_of(network), std::move(ui_events), common::store::data_dir(),
            language_of(os::user_language()));
  RETURN_IF_ERROR(desktop.start(ui));
  const Job relay = runtime.spawn(tray_event_relay(std::move(from_sessions), to_ui, desktop));

  // An explicit request wins over `--background`: with both flags the window opens, while
  // `--background` alone keeps it shut even when onboarding is due.
  if (options.open_pairing || (ui.pairing().onboarding_is_due() && !options.background)) {
    ui.pairing().show_pairing_ui(Clock::now());
  }
  desktop.run();
  return {};
}

Task<> shutdown_endpoint(const HostShared& shared) {
  const auto closed = co_await timeout(kEndpointCloseLimit, net::close(shared.endpoint()));
  if (!closed) kMainLog.warn("closing the endpoint timed out");
}

Result<> run_first_instance(const HostOptions& options) {
  ASSIGN_OR_RETURN(const auto desktop, Desktop::open());
  os::raise_timer_resolution();
  log_displays();

  // Declared first, so that it watches over the destruction of everything below.
  std::optional<ExitDeadline> exit_deadline;
  Runtime runtime;
  auto [to_tray, tray_events] = channel<TrayEvent>();
  ASSIGN_OR_RETURN(auto network, runtime.block_on(run_host(runtime, options.dump_h264, to_tray)));
  // Viewers are accepted only now, when `network` is complete. As the later local, the job is
  // destroyed before the state that its loop uses.
  const Job accepting = runtime.spawn(accept_loop(*network.shared));
  RETURN_IF_ERROR(run_tray(*desktop, options, runtime, network, std::move(tray_events)));

  // No key stays pressed and no viewer is invited while the connections say goodbye.
  kMainLog.info("stopping");
  network.input_thread.reset();
  network.lan.reset();
  runtime.block_on(shutdown_endpoint(*network.shared));
  // Started only now, so that neither the tray loop nor the endpoint's own limit uses up its
  // second.
  exit_deadline.emplace(kThreadStopLimit);
  return {};
}

}  // namespace

int host_main(std::span<const std::string> arguments) {
  // Only a lone `--version` counts. Beside another argument it reaches `parse_options`, which
  // rejects it, and the usage text appears.
  if (arguments.size() == 1 && (arguments[0] == "--version" || arguments[0] == "-V")) {
    os::write_standard_output(fmt::format("velmorak-host {}\n", build_settings::kVersion));
    return EXIT_SUCCESS;
  }
  const auto options = parse_options(arguments);
  if (!options) {
    os::write_standard_error(kUsage);
    return EXIT_FAILURE;
  }
  start_logging();

  const auto instance = os::InstanceLock::acquire(kHostInstanceName);
  if (!instance) kTrayLog.warn("single-instance mutex: {}", instance.error());
  // Without a lock nobody can tell whether another host runs, so the start goes on as if it were
  // the first.
  if (instance && !instance->is_first()) return leave_to_running_host(*options);

  if (const auto ran = run_first_instance(*options); !ran) {
    kMainLog.error("{}", ran.error());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

}  // namespace velmorak::host
