#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/ip_address.h"
#include "base/result.h"
#include "host/send_input/input_request.h"
#include "host/video/capture_runner.h"
#include "proto/message.h"

namespace velmorak::host {

// Where a peer is, seen from the PC. A relayed path is `Remote`.
enum class LanClass { Local, Remote, NoLocalNetwork };

// How long the host waits.
struct TimeLimits {
  // From a connection's arrival until it is admitted or its pairing reaches the user.
  Duration handshake_timeout = 10s;
  Duration send = 5s;
  Duration link_confirmation = 8s;
  Duration request_prompt = 60s;
  Duration pause = 60s;
  // For a viewer that was replaced to hear of it.
  Duration take_over = 1s;
};

// What the sessions know of the PC, and their ways into the rest of the program. The functions are
// called on the runtime's thread, `input_sink` also on the thread that forgets the devices.
struct HostConfig {
  std::string computer_name;
  proto::DeviceId device_id;
  proto::HostInfo host_info;
  std::function<std::vector<proto::DisplayInfo>()> list_displays;
  InputSink input_sink;
  // Takes the peer's address, or nothing for a relayed path.
  std::function<LanClass(const std::optional<IpAddress>&)> lan_class;
  CaptureBody video_thread_entry;
  // How many relay servers the endpoint was bound with.
  std::size_t relay_count = 0;
  TimeLimits time_limits;
};

// A change to the stored list of approved devices.
struct DeviceStoreOp {
  enum class Kind { Add, Touch, Remove };

  Kind kind;
  std::string node;
  std::string name;  // Only for `Add`.
};

// Applies and saves a change. Called on any thread, but never on two at once.
using DeviceStoreFunction = std::move_only_function<Result<>(const DeviceStoreOp&)>;

}  // namespace velmorak::host
