#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "base/notifier.h"
#include "base/runtime.h"
#include "host/net/connection_gate.h"
#include "host/session/host_config.h"
#include "host/session/pair_gate.h"
#include "host/session/tray_event.h"
#include "p2p/endpoint.h"
#include "proto/pairing_link.h"
#include "proto/pairing_token.h"

namespace velmorak::host {

enum class SessionId : std::uint64_t {};

// Where the sessions meet each other and the tray: the approved devices, the one viewer in control
// and the state of both ways of pairing.
//
// It may be created, used and destroyed on any thread, except where a method says otherwise. One
// lock guards what changes; it is never held across a wait. The endpoint is reached through
// `Runtime::call`, and never under that lock, for which the runtime's thread may be waiting.
// The runtime outlives this object, and this object outlives the accept loop.
class HostShared {
 public:
  // Pass `endpoint` on the runtime's thread, or move it in.
  HostShared(Runtime& runtime, p2p::Endpoint endpoint, HostConfig config,
             const std::vector<std::string>& approved_nodes, DeviceStoreFunction store,
             Sender<TrayEvent> tray);
  HostShared(const HostShared&) = delete;
  HostShared& operator=(const HostShared&) = delete;
  ~HostShared();

  [[nodiscard]] const HostConfig& config() const { return config_; }
  [[nodiscard]] const proto::EndpointId& endpoint_id() const { return endpoint_id_; }
  // These three only on the runtime's thread.
  [[nodiscard]] const p2p::Endpoint& endpoint() const { return *endpoint_; }
  [[nodiscard]] ConnectionGate& connection_gate() { return connection_gate_; }
  [[nodiscard]] CaptureRunner& capture_runner() { return capture_runner_; }

  // Approved devices.

  [[nodiscard]] bool is_approved(const std::string& node) const;
  // A device that could not be saved is not approved.
  Result<> approve_device(const std::string& node, const std::string& name);
  // Takes control away at once; the admitted sessions end on their next turn. False when a device
  // may still be stored, and so be approved again after a restart; the next call tries again.
  bool forget_all();
  // Ends when `node` is not approved.
  Task<> forgotten(std::string node) const;

  // Control. Only the session that holds it has any effect through the last three.

  [[nodiscard]] SessionId next_session_id() { return SessionId{next_session_id_++}; }
  // Gives control to the session, unless its device is not approved. The receiver yields the name
  // of the device that takes control away again.
  [[nodiscard]] std::optional<Receiver<std::string>> record_connection(SessionId session,
                                                                       const std::string& node,
                                                                       const std::string& name);
  void release_control(SessionId session);
  void set_paused(SessionId session, bool paused);
  void forward_input(SessionId session, InputRequest request);

  // Pairing by link.

  // The link to show; any earlier one stops working.
  [[nodiscard]] proto::PairingLink new_pairing_invite();
  void cancel_pairing_offer();
  [[nodiscard]] bool pairing_offer_active() const;
  // Uses the token up when it accepts it.
  [[nodiscard]] proto::TokenCheck check_pairing_token(std::string_view secret,
                                                      const std::string& node);

  // Keeps pairing requests out while it lives, so that the user is not asked two things at once.
  class LinkConfirmation {
   public:
    explicit LinkConfirmation(HostShared& shared) : open_(shared.link_confirmations_) { ++open_; }
    LinkConfirmation(const LinkConfirmation&) = delete;
    LinkConfirmation& operator=(const LinkConfirmation&) = delete;
    ~LinkConfirmation() { --open_; }

   private:
    std::atomic<unsigned>& open_;
  };

  // Pairing by request.

  [[nodiscard]] bool pair_requests_allowed() const { return pair_requests_; }
  void set_pair_requests_allowed(bool allowed) { pair_requests_ = allowed; }
  // Whether a pairing by link is offered or being confirmed.
  [[nodiscard]] bool pairing_busy() const;
  // A request that is not refused must end in `record_pair_outcome`.
  [[nodiscard]] std::optional<PairRefusal> admit_pair_request(
      const std::string& node, const std::optional<IpAddress>& address);
  void record_pair_outcome(PairOutcome outcome);

  // False when the tray is gone.
  [[nodiscard]] bool show_prompt(PairingPromptRequest prompt) const;

 private:
  struct Controller {
    SessionId session;
    std::string name;
    OneShotSender<std::string> taken_over;
  };

  // These need the lock.
  bool controls(SessionId session) const { return controller_ && controller_->session == session; }
  void clear_control();
  void publish_approved();
  bool save_removals();

  Runtime& runtime_;
  const proto::EndpointId endpoint_id_;
  std::optional<p2p::Endpoint> endpoint_;
  const HostConfig config_;
  const Sender<TrayEvent> tray_;
  ConnectionGate connection_gate_;
  CaptureRunner capture_runner_;
  Notifier devices_changed_;
  std::atomic<std::uint64_t> next_session_id_ = 0;
  std::atomic<unsigned> link_confirmations_ = 0;
  std::atomic<bool> pair_requests_ = true;

  // Input and status are sent under the lock, so they leave in the order in which control changed.
  mutable std::mutex mutex_;
  std::set<std::string> approved_;
  std::set<std::string> unsaved_removals_;
  DeviceStoreFunction store_;
  std::optional<Controller> controller_;
  proto::PairingToken token_;
  PairGate pair_gate_;
};

}  // namespace velmorak::host
