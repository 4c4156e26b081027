#include "host/session/test_host.h"

#include <stdexcept>

#include "common/store/approved_devices.h"
#include "host/net/endpoint.h"
#include "host/session/accept_loop.h"
#include "os/random.h"
#include "support/wait.h"

namespace velmorak::host {

TestHost::TestHost() : secret_key_(os::random_bytes_32()) {
  config = {
      .computer_name = "Office PC",
      .device_id = {7},
      .host_info = {.model_name = "PC", .os = proto::Os::Windows},
      .list_displays =
          [] {
            return std::vector<proto::DisplayInfo>{{.id = 1}, {.id = 2}, {.id = kBrokenDisplay}};
          },
      .input_sink = [this](const InputRequest& request) { note_input(request); },
      .lan_class =
          [this](const auto& address) { return address ? lan_class.load() : LanClass::Remote; },
      .video_thread_entry = [this](FrameSink& sink) { capture(sink); },
      .time_limits = {1h, 1h, 1h, 1h, 1h, 1h},
  };
}

void TestHost::start() {
  stop();
  auto devices = common::store::load_approved_devices(folder_.path());
  std::vector<std::string> nodes;
  for (const auto& device : devices.devices()) nodes.push_back(device.node_id);
  auto store = [this, devices](const DeviceStoreOp& op) mutable -> Result<> {
    if (disk_full) return fail("disk full");
    if (op.kind == DeviceStoreOp::Kind::Add) return devices.add(op.node, op.name);
    return op.kind == DeviceStoreOp::Kind::Touch ? devices.touch(op.node) : devices.remove(op.node);
  };

  p2p::EndpointOptions options = net::endpoint_options(secret_key_, relay_mode);
  options.bind_addresses = {socket_};
  config.relay_count = relay_mode.relays.size();
  auto endpoint = runtime_.emplace().call([&] {
    auto bound = p2p::Endpoint::bind(options).value();
    socket_.port = net::ipv4_port(bound).value();
    return bound;
  });
  addr_ = {.id = secret_key_.id(), .direct = {socket_}};

  auto [to_tray, tray] = channel<TrayEvent>();
  tray_ = std::move(tray);
  shared_.emplace(*runtime_, std::move(endpoint), config, nodes, store, std::move(to_tray));
  accepting_ = runtime_->spawn(accept_loop(*shared_));
  if (relay_mode.relays.empty()) return;
  runtime_->block_on(runtime_->call([this] { return shared_->endpoint().online(); }));
}

void TestHost::stop() {
  if (!runtime_) return;
  runtime_->block_on(runtime_->call([this] { return shared_->endpoint().close(); }));
  accepting_.cancel();
  shared_.reset();
  runtime_.reset();
}

void TestHost::approve(const proto::EndpointId& device) {
  shared_->approve_device(describe(device), "Approved").value();
}

PairingPromptRequest TestHost::next_prompt() {
  if (!test::wait_until([this] { return has_prompt(); })) throw std::runtime_error("no prompt");
  PairingPromptRequest prompt = std::move(prompts_.front());
  prompts_.pop_front();
  return prompt;
}

bool TestHost::has_prompt() {
  read_tray();
  return !prompts_.empty();
}

bool TestHost::shows(std::string_view status) {
  return test::wait_until([&] {
    read_tray();
    return describe(status_) == status;
  });
}

std::string TestHost::input() {
  const std::scoped_lock lock(input_mutex_);
  return input_;
}

void TestHost::capture(FrameSink& sink) {
  ++captures_started;
  if (sink.display_id() == kBrokenDisplay) return sink.report_failure("no signal");
  captured_display = sink.display_id();
  for (bool first = true; !sink.stopped(); std::this_thread::sleep_for(2ms)) {
    if (std::exchange(first, false) || sink.take_keyframe_request()) {
      sink.enqueue_frame({1, 2, 3}, unix_time_micros(), true);
    }
  }
  captured_display = 0;
}

void TestHost::note_input(const InputRequest& request) {
  if (std::holds_alternative<Heartbeat>(request)) {
    ++heartbeats;
    return;
  }
  const std::scoped_lock lock(input_mutex_);
  if (!input_.empty()) input_ += ' ';
  const auto* inject = std::get_if<Inject>(&request);
  input_ += inject ? proto::type_name(inject->message) : "ReleaseAll";
  if (inject && !inject->command_is_win) input_ += '!';
}

void TestHost::read_tray() {
  while (auto event = tray_->try_receive()) {
    if (auto* prompt = std::get_if<PairingPromptRequest>(&*event)) {
      prompts_.push_back(std::move(*prompt));
    } else {
      status_ = std::get<HostStatus>(*event);
    }
  }
}

}  // namespace velmorak::host
