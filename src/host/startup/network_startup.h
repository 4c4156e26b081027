#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "host/lan/lan_advertiser.h"
#include "host/send_input/input_thread.h"
#include "host/session/host_shared.h"

namespace velmorak::host {

// The running network side. The main thread owns it, and the runtime outlives it.
struct NetworkState {
  std::unique_ptr<InputThread> input_thread;
  std::unique_ptr<HostShared> shared;
  // Null when the host could not be advertised.
  std::unique_ptr<LanAdvertiser> lan;
};

// Loads the store, binds the endpoint and starts everything that sessions need. Accepts nobody yet.
Task<Result<NetworkState>> run_host(Runtime& runtime,
                                    std::optional<std::filesystem::path> dump_h264,
                                    Sender<TrayEvent> tray_events);

}  // namespace velmorak::host
