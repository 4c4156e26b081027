/*
 * Builds the network side of the host. `run_host` loads the stored settings, binds an endpoint
 * with the stored key, gives a home relay a short time to answer and passes everything to
 * `start_services`. That function starts the input thread, advertises the host on the LAN and puts
 * endpoint, configuration and device store into one `HostShared`. Errors in loading or binding go
 * back to the caller before any of these services starts.
 */
#include "host/startup/network_startup.h"

#include <algorithm>

#include "base/race.h"
#include "common/network/relays.h"
#include "common/store/approved_devices.h"
#include "common/store/identity.h"
#include "common/store/pair_switch.h"
#include "common/store/sealed_file.h"
#include "host/capture/capture_thread.h"
#include "host/capture/displays.h"
#include "host/lan/lan_class.h"
#include "host/net/endpoint.h"
#include "host/shell_log.h"
#include "os/system.h"

namespace velmorak::host {
namespace {

namespace store = common::store;
namespace network = common::network;

constexpr Logger kNetLog{"velmorak_host::net"};
constexpr auto kHomeRelayLimit = 5s;

// What the data folder and the build say about this host.
struct Settings {
  p2p::SecretKey secret_key;
  proto::DeviceId device_id;
  store::DeviceStore devices;
  bool pair_requests_allowed;
  network::RelayList relays;
};

Result<Settings> load_settings() {
  ASSIGN_OR_RETURN(const auto folder, store::data_dir());
  ASSIGN_OR_RETURN(const auto secret_key, store::load_or_create_secret_key(folder));
  ASSIGN_OR_RETURN(const auto device_id, store::load_or_create_device_id(folder));
  ASSIGN_OR_RETURN(const auto relays, network::relay_urls());
  // Only the steps above can end the start with an error; the device list and the pairing switch
  // are taken as they come.
  return Settings{secret_key, device_id, store::load_approved_devices(folder),
                  store::pair_requests_allowed(folder), relays};
}

proto::HostInfo read_windows_version() {
  const auto found = os::system_version();
  if (!found) kMainLog.warn("reading the Windows version: {}", found.error());
  // A failed query falls back to a default-built version, so it costs the host only a warning.
  const os::SystemVersion version = found.value_or(os::SystemVersion{});
  // The wire fields hold 16 bits. A plain cast would turn 70000 into 4464, while this gives 65535;
  // 26100 passes unchanged.
  const auto saturated = [](std::uint32_t number) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(number, UINT16_MAX));
  };
  // The wire has no value for Linux. Viewers give it the keys of Windows and know it by its model.
  return {.model_name = os::system_family() == os::SystemFamily::Linux ? "Linux PC" : "PC",
          .os_major = saturated(version.major),
          .os_minor = saturated(version.minor),
          .os_patch = saturated(version.build),
          .os = proto::Os::Windows};
}

DeviceStoreFunction store_function(store::DeviceStore loaded) {
  // The lambda owns the store and may change it in a call, hence `mutable`.
  return [devices = std::move(loaded)](const DeviceStoreOp& op) mutable {
    switch (op.kind) {
      case DeviceStoreOp::Kind::Add:
        return devices.add(op.node, op.name);
      case DeviceStoreOp::Kind::Touch:
        return devices.touch(op.node);
      case DeviceStoreOp::Kind::Remove:
        return devices.remove(op.node);
    }
    // Reaching this is undefined behaviour, so a new kind of operation needs its own case above.
    std::unreachable();
  };
}

NetworkState start_services(Runtime& runtime, p2p::Endpoint endpoint, Settings settings,
                            CaptureBody capture, Sender<TrayEvent> tray_events) {
  // Copied out now, because the store itself moves into `store_function` further down.
  std::vector<std::string> approved;
  for (const auto& device : settings.devices.devices()) approved.push_back(device.node_id);
  kMainLog.info("listening", field("node", endpoint.id()),
                field("device", proto::format_device_id(settings.device_id)),
                field("approved", approved.size()));

  // The input thread comes first because the configuration takes its sink.
  NetworkState state{.input_thread = std::make_unique<InputThread>()};
  HostConfig config{.computer_name = os::read_computer_name(),
                    .device_id = settings.device_id,
                    .host_info = read_windows_version(),
                    .list_displays = list_displays,
                    .input_sink = state.input_thread->sink(),
                    .lan_class = lan_class,
                    .video_thread_entry = std::move(capture),
                    .relay_count = settings.relays.size()};
  // Needs the endpoint and the computer name, so it must run before both are moved into
  // `HostShared`.
  state.lan = advertise_mdns(endpoint, config.computer_name, settings.device_id,
                             settings.pair_requests_allowed);
  state.shared = std::make_unique<HostShared>(runtime, std::move(endpoint), std::move(config),
                                              approved, store_function(std::move(settings.devices)),
                                              std::move(tray_events));
  // Brings the sessions in line with the stored switch, the same value that the advertisement got
  // above.
  state.shared->set_pair_requests_allowed(settings.pair_requests_allowed);
  return state;
}

}  // namespace

Task<Result<NetworkState>> run_host(Runtime& runtime,
                                    std::optional<std::filesystem::path> dump_h264,
                                    Sender<TrayEvent> tray_events) {
  auto settings = load_settings();
  if (!settings) co_return std::unexpected(settings.error());

  auto endpoint = p2p::Endpoint::bind(
      net::endpoint_options(settings->secret_key, network::relay_mode(settings->relays)));
  if (!endpoint) co_return std::unexpected(endpoint.error());

  // Without relays there is nothing to wait for. With them the wait ends after five seconds at
  // most, and the host starts either way.
  if (network::has_relays(settings->relays)) {
    const auto online = co_await timeout(kHomeRelayLimit, endpoint->online());
    if (!online) kNetLog.warn("no home relay yet: tickets carry only direct addresses");
  }
  co_return start_services(runtime, *std::move(endpoint), *std::move(settings),
                           video_thread_entry(std::move(dump_h264)), std::move(tray_events));
}

}  // namespace velmorak::host
