#include "host/session/host_shared.h"

#include "host/net/endpoint.h"
#include "host/session/session_log.h"
#include "os/random.h"

namespace velmorak::host {

HostShared::HostShared(Runtime& runtime, p2p::Endpoint endpoint, HostConfig config,
                       const std::vector<std::string>& approved_nodes, DeviceStoreFunction store,
                       Sender<TrayEvent> tray)
    : runtime_(runtime),
      endpoint_id_(runtime.call([&] { return endpoint.id(); })),
      endpoint_(std::move(endpoint)),
      config_(std::move(config)),
      tray_(std::move(tray)),
      connection_gate_(config_.relay_count),
      capture_runner_(config_.video_thread_entry),
      approved_(approved_nodes.begin(), approved_nodes.end()),
      store_(std::move(store)) {
  publish_approved();
}

HostShared::~HostShared() {
  runtime_.call([this] { endpoint_.reset(); });
}

bool HostShared::is_approved(const std::string& node) const {
  const std::scoped_lock lock(mutex_);
  return approved_.contains(node);
}

Result<> HostShared::approve_device(const std::string& node, const std::string& name) {
  const std::scoped_lock lock(mutex_);
  RETURN_IF_ERROR(store_({DeviceStoreOp::Kind::Add, node, name}));
  approved_.insert(node);
  publish_approved();
  return {};
}

bool HostShared::forget_all() {
  std::set<std::string> nodes;
  bool saved = false;
  {
    const std::scoped_lock lock(mutex_);
    nodes.swap(approved_);
    unsaved_removals_.insert(nodes.begin(), nodes.end());
    saved = save_removals();
    publish_approved();
    if (controller_) clear_control();
  }
  kSessionLog.info("forgot every device", field("count", nodes.size()));
  devices_changed_.notify();
  return saved;
}

bool HostShared::save_removals() {
  std::erase_if(unsaved_removals_, [this](const std::string& node) {
    const auto removed = store_({DeviceStoreOp::Kind::Remove, node});
    if (!removed) kSessionLog.error("saving a forgotten device failed: {}", removed.error());
    return removed.has_value();
  });
  return unsaved_removals_.empty();
}

Task<> HostShared::forgotten(std::string node) const {
  co_await devices_changed_.until([&] { return !is_approved(node); });
}

void HostShared::publish_approved() {
  std::set<proto::EndpointId> ids;
  for (const std::string& node : approved_) {
    if (const auto id = proto::EndpointId::parse(node)) ids.insert(*id);
  }
  connection_gate_.publish_approved(std::move(ids));
}

std::optional<Receiver<std::string>> HostShared::record_connection(SessionId session,
                                                                   const std::string& node,
                                                                   const std::string& name) {
  const std::scoped_lock lock(mutex_);
  if (!approved_.contains(node)) return std::nullopt;
  if (const auto saved = store_({DeviceStoreOp::Kind::Touch, node}); !saved) {
    kSessionLog.error("saving the last connection failed: {}", saved.error());
  }

  if (controller_) {
    config_.input_sink(ReleaseAll{});
    controller_->taken_over.send(name);
  }
  auto [sender, taken_over] = oneshot<std::string>();
  controller_ = Controller{session, name, std::move(sender)};
  tray_.try_send(HostStatus{HostStatus::Kind::Connected, name});
  return std::move(taken_over);
}

void HostShared::release_control(SessionId session) {
  const std::scoped_lock lock(mutex_);
  if (controls(session)) clear_control();
}

void HostShared::set_paused(SessionId session, bool paused) {
  const std::scoped_lock lock(mutex_);
  if (!controls(session)) return;
  const auto kind = paused ? HostStatus::Kind::Paused : HostStatus::Kind::Connected;
  tray_.try_send(HostStatus{kind, controller_->name});
}

void HostShared::forward_input(SessionId session, InputRequest request) {
  const std::scoped_lock lock(mutex_);
  if (controls(session)) config_.input_sink(std::move(request));
}

void HostShared::clear_control() {
  controller_.reset();
  config_.input_sink(ReleaseAll{});
  tray_.try_send(HostStatus{HostStatus::Kind::Ready});
}

proto::PairingLink HostShared::new_pairing_invite() {
  std::string ticket = runtime_.call([this] { return net::endpoint_ticket_text(*endpoint_); });
  const auto random = os::random_bytes<16>();
  const std::scoped_lock lock(mutex_);
  return {.ticket = std::move(ticket),
          .id = config_.device_id,
          .name = config_.computer_name,
          .token = token_.issue(Clock::now(), random)};
}

void HostShared::cancel_pairing_offer() {
  const std::scoped_lock lock(mutex_);
  token_.revoke();
}

bool HostShared::pairing_offer_active() const {
  const std::scoped_lock lock(mutex_);
  return token_.current(Clock::now()).has_value();
}

proto::TokenCheck HostShared::check_pairing_token(std::string_view secret,
                                                  const std::string& node) {
  const std::scoped_lock lock(mutex_);
  return token_.check(secret, bytes_of(node), Clock::now());
}

bool HostShared::pairing_busy() const { return link_confirmations_ != 0 || pairing_offer_active(); }

std::optional<PairRefusal> HostShared::admit_pair_request(const std::string& node,
                                                          const std::optional<IpAddress>& address) {
  const bool local = config_.lan_class(address) == LanClass::Local;
  if (local && pairing_busy()) return PairRefusal::Busy;
  const std::scoped_lock lock(mutex_);
  return pair_gate_.admit({node, address, local, pair_requests_allowed()}, Clock::now());
}

void HostShared::record_pair_outcome(PairOutcome outcome) {
  const std::scoped_lock lock(mutex_);
  pair_gate_.record(outcome, Clock::now());
}

bool HostShared::show_prompt(PairingPromptRequest prompt) const {
  return tray_.try_send(std::move(prompt));
}

}  // namespace velmorak::host
