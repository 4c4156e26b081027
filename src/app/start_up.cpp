#include "app/start_up.h"

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/fixture.h"
#include "app/host_program.h"
#include "app/page/handlers.h"
#include "app/page/page_files.h"
#include "app/platform/data_folders.h"
#include "app/platform/desktop.h"
#include "app/platform/event_loop.h"
#include "app/update/update_check.h"
#include "os/environment.h"
#include "os/file.h"
#include "os/single_instance.h"
#include "os/system.h"
#include "viewer/play.h"

namespace velmorak::app {
namespace {

constexpr Logger kPlatformLog{"velmorak_app::platform::win"};

constexpr std::string_view kInstanceName = "VelmorakApp";

using PlayUnits = std::optional<std::vector<Bytes>>;

// Nothing when there is no lock to be had; the program then runs without one.
std::optional<os::InstanceLock> acquire_single_instance() {
  auto lock = os::InstanceLock::acquire(kInstanceName);
  if (lock) return *std::move(lock);
  kAppLog.warn("single-instance lock: {}", lock.error());
  return std::nullopt;
}

Result<int> hand_over_to_running_app(std::string_view link) {
  if (const auto taken = os::hand_over(kInstanceName, link); !taken) {
    return fail("handing over to the running app: {}", taken.error());
  }
  kAppLog.info("handed over to the running app");
  return 0;
}

std::optional<os::HandOverListener> create_handover_window(const EventProxy& send_user_event) {
  const auto post_launch_link = [send_user_event](std::string text) {
    send_user_event(
        event::SecondStart{proto::is_pairing_link(text) ? std::optional(text) : std::nullopt});
  };
  auto listener = os::HandOverListener::start(kInstanceName, post_launch_link);
  if (listener) return *std::move(listener);
  kPlatformLog.warn("the app's hidden window: {}", listener.error());
  return std::nullopt;
}

std::unexpected<Error> refuse_bench_decoders() {
  const bool on_linux = os::system_family() == os::SystemFamily::Linux;
  return fail("--bench-decoders runs on Linux only{}",
              on_linux ? ", in a build with decoders of its own. In this one the page decodes; "
                         "time that with --fixture session --play FILE --seconds N"
                       : "");
}

Result<PlayUnits> read_play_units(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  ASSIGN_OR_RETURN(const auto stream, os::read_file(os::path_from_text(*path)));
  if (!stream) return fail("{}: no such file", *path);
  auto units = viewer::play::access_units(*stream);
  kAppLog.info("playing {}", *path, field("frames", units.size()));
  return units;
}

Result<WebViewOptions> web_view_options(const CommandLine& options) {
  WebViewOptions view{.title = "Fenwiq",
                      .size = {1180, 820},
                      .minimum_size = {480, 360},
                      .url = page_address(options)};
  ASSIGN_OR_RETURN(view.profile_folder, webview_data_dir(options.fixture.has_value()));
  if (options.fixture) view.scripts.push_back(page_files::kHostsFixture);
  if (options.play && options.seconds) view.scripts.push_back(page_files::kLatencyProbe);
  view.scripts.push_back(PageBacklog::kScript);
  return view;
}

Result<HostLists> host_lists(std::optional<FixtureKind> fixture) {
  if (fixture) return fixture_hosts(fixture == FixtureKind::First);
  ASSIGN_OR_RETURN(auto data_folder, app_data_dir());
  return HostLists(std::move(data_folder));
}

void start_update_check(const EventProxy& send_user_event) {
  if (is_packaged_app()) return;
  auto address = default_manifest_url(os::environment_text("VELMORAK_UPDATE_URL"));
  if (!address) return;
  spawn_update_thread(*std::move(address), [send_user_event](Manifest offer) {
    send_user_event(event::UpdateAvailable{std::move(offer)});
  });
}

Result<int> run_window(const CommandLine& options, PlayUnits play_units, bool owns_lock,
                       Instant start) {
  ASSIGN_OR_RETURN(const auto loop, EventLoop::create());
  // Declared ahead of the state, which uses it and so must go first.
  std::unique_ptr<WebView> web_view;
  // Events may be posted before the state exists. They are handled only while the loop runs.
  std::optional<AppState> state;
  const EventProxy send_user_event = [proxy = loop->proxy(), &state](UserEvent event) {
    return proxy.post([&state, event = std::move(event)] { state->on_app_event(event); });
  };

  ASSIGN_OR_RETURN(const auto view_options, web_view_options(options));
  const auto listener = owns_lock ? create_handover_window(send_user_event) : std::nullopt;
  ASSIGN_OR_RETURN(web_view, create_web_view(view_options, page_handlers(send_user_event, start,
                                                                         open_in_browser)));

  ASSIGN_OR_RETURN(auto hosts, host_lists(options.fixture));
  std::unique_ptr<viewer::LanBrowse> browse;
  if (!options.fixture) {
    browse = viewer::start_lan_browse([send_user_event](std::vector<viewer::LanHost> nearby) {
      send_user_event(event::LanHosts{std::move(nearby)});
    });
    start_update_check(send_user_event);
  }

  const auto length = run_length(options);
  state.emplace(*web_view,
                AppServices{.send_user_event = send_user_event,
                            .exit = [&loop](int code) { loop->exit(code); },
                            .run_session = dial_and_run,
                            .spawn_keys_thread = spawn_keys_thread,
                            .clipboard_text = clipboard_text,
                            .open_pairing_on_host = open_pairing_on_host},
                AppSetup{std::move(hosts), options.link, std::move(play_units), length});

  std::optional<Instant> deadline;
  if (length) deadline = seconds_deadline(start, *length, options.play.has_value());
  if (const auto exit_code = loop->run(deadline)) return *exit_code;
  kAppLog.info("--seconds: quitting");
  return 0;
}

}  // namespace

Result<int> run_app(const CommandLine& options) {
  if (options.bench_decoders) return refuse_bench_decoders();
  if (!ensure_webview2_runtime()) return 1;
  os::raise_timer_resolution();

  // A fixture run stands apart: no lock, no host, no network, none of the user's data.
  const auto lock = options.fixture ? std::nullopt : acquire_single_instance();
  if (lock && !lock->is_first()) return hand_over_to_running_app(options.link.value_or(""));

  const Instant start = Clock::now();
  ASSIGN_OR_RETURN(auto play_units, read_play_units(options.play));
  if (!options.fixture) start_host();
  return run_window(options, std::move(play_units), lock.has_value(), start);
}

}  // namespace velmorak::app
