#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "host/net/peer_connection.h"
#include "host/session/host_shared.h"
#include "host/session/pair_request.h"
#include "host/video/pipeline.h"

namespace velmorak::host {

// One viewer's session, from its hello until it leaves or is sent away. It belongs to the runtime's
// thread, and serves one event at a time.
//
//                        Hello of an approved device
//   AwaitHello ---------------------------------------------------> Admitted ---> Closing
//       | Hello                                                      ^   ^    another viewer
//       v          Pair, then Allow on the PC                        |   |    is admitted
//   Unpaired --------------------------------------------------------+   |
//       | PairRequest                                                    |
//       v                  PairNonce, then Allow on the PC               |
//   PairRequestPending --------------------------------------------------+
//
// Before admission any other message ends the session. Only `Admitted` reaches the displays and the
// input, and `admit_session` is the only way into it.
class HostSession {
 public:
  HostSession(HostShared& shared, PeerConnection& peer);
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  // Gives up control, and with it every key that the viewer holds.
  ~HostSession();

  Task<> run();

 private:
  enum class [[nodiscard]] Next{Continue, End};

  struct AwaitHello {};
  struct Unpaired {};
  using PairRequestPending = PairRequest;
  struct Admitted {
    Receiver<std::string> taken_over;
    std::optional<std::uint32_t> display;   // The viewer's last choice.
    std::optional<Instant> pause_deadline;  // Set while the viewer has paused.
  };
  struct Closing {
    Instant deadline;
  };
  using Admission = std::variant<AwaitHello, Unpaired, PairRequestPending, Admitted, Closing>;

  // The loop: host_session.cpp.
  Task<Next> serve_next_event();
  Task<> device_forgotten() const;
  Task<std::string> control_taken_over();
  Task<StreamNotice> stream_notice();
  Task<> deadline_passed() const;
  Task<Next> hand_over(std::string by);
  Task<Next> report_stopped_stream(StreamNotice notice);
  Task<Next> send_to_peer(const proto::Message& message);
  bool was_admitted() const;
  const TimeLimits& limits() const { return shared_.config().time_limits; }

  // The viewer's messages: session_messages.cpp.
  Task<Next> serve_session(proto::Message message);
  Task<Next> serve_stranger(const proto::Message& message);
  Task<Next> serve_hello(const proto::Hello& hello);
  Task<Next> send_hello_reply();
  Task<Next> admit_session();
  void serve_live(Admitted& admitted, proto::Message message);
  void pause(Admitted& admitted);
  void resume(Admitted& admitted);
  void select_display(std::uint32_t id);

  // Pairing: session_pairing.cpp.
  Task<Next> pair_by_link(const proto::Pair& pair);
  Task<Next> confirm_link();
  Task<Next> pair_again(const proto::Pair& pair);
  Task<Next> start_pair_request(const proto::PairRequest& request);
  Task<Next> complete_pair_request(PairRequest& request, const proto::PairNonce& reveal);
  Task<PairOutcome> ask_pairing_prompt(std::string code);
  Task<std::optional<PairingAnswer>> ask_user(std::optional<std::string> code);
  Task<Next> send_paired();
  bool accept_token(const proto::Pair& pair);
  bool approve_device();

  HostShared& shared_;
  PeerConnection& peer_;
  const SessionId id_;
  const std::string node_;
  std::string name_;  // Cleaned; known from the hello on.
  std::uint16_t version_ = proto::kProtocolVersion;
  Admission admission_;
  std::optional<StreamGuard> stream_;
};

}  // namespace velmorak::host
