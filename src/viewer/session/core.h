#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "proto/endpoint_addr.h"
#include "proto/fragment.h"
#include "proto/message.h"
#include "viewer/session/command.h"
#include "viewer/session/error.h"
#include "viewer/session/identity.h"
#include "viewer/session/output.h"
#include "viewer/stats.h"

namespace velmorak::viewer {

// The wall clock is for times that cross the wire, the monotonic one for waiting.
struct Now {
  std::uint64_t unix_micros = 0;
  Instant instant;
};

inline Now capture_now() { return {unix_time_micros(), Clock::now()}; }

// The rules of one session with one host, apart from all I/O: the runner feeds it what arrives,
// and after each call takes what it has queued for the host and for the program. An error ends the
// session. It belongs to the runner's task.
class SessionCore {
 public:
  // For a host that knows this viewer or, with the token of a pairing link, is about to.
  SessionCore(const proto::EndpointId& host_id, const Identity& identity,
              const std::optional<std::string>& link_token, Now now);

  // For pairing by a code that the user compares. `own_nonce` must be fresh and random.
  static SessionCore new_pair_request(const proto::EndpointId& host_id,
                                      const proto::EndpointId& own_id,
                                      const proto::Nonce& own_nonce, const Identity& identity,
                                      Now now);

  [[nodiscard]] SessionResult handle_message(proto::Message message, Now now);
  [[nodiscard]] SessionResult handle_command(SessionCommand command, Now now);
  void handle_datagram(ByteView datagram, Now now);
  // To be called once a second.
  [[nodiscard]] SessionResult tick(Now now);

  [[nodiscard]] std::vector<proto::Message> take_to_host() { return std::exchange(to_host_, {}); }
  [[nodiscard]] std::vector<SessionOutput> take_outputs() { return std::exchange(outputs_, {}); }

  // The host lets a viewer in by sending its first display list.
  [[nodiscard]] bool admitted() const { return admitted_; }

 private:
  // The commitment is sent, and the host has to give its nonce before it learns ours.
  struct AwaitingNonce {
    proto::EndpointId own_id;
    proto::Nonce own_nonce;
  };
  // The code is shown. Until the user confirms it the host is a stranger, whose messages wait.
  struct Holding {
    std::size_t held_bytes = 0;
    std::vector<proto::Message> held;
  };
  struct Running {};
  using PairingState = std::variant<Running, AwaitingNonce, Holding>;

  SessionResult exchange_nonces(const AwaitingNonce& state, const proto::Message& message);
  static SessionResult hold(Holding& state, proto::Message message);
  SessionResult confirm_code(Now now);

  SessionResult process(proto::Message message, Now now);
  SessionResult on_hello(const proto::Hello& hello);
  SessionResult on_paired(const proto::Paired& paired);
  void on_display_list(proto::DisplayList list, Now now);
  void on_pong(const proto::Pong& pong, Now now);
  void on_video_frame(proto::VideoFrame frame);

  [[nodiscard]] bool has_display(std::uint32_t id) const;
  [[nodiscard]] std::optional<std::uint32_t> choose_display() const;
  void select_display(std::uint32_t id, Instant now);
  void send_ping(std::uint64_t unix_micros);
  void note_lost_frames(std::uint64_t count, Instant now);
  void request_keyframe_unless_recent(Instant now);

  proto::EndpointId host_id_;
  PairingState pairing_;
  bool awaiting_paired_;
  bool admitted_ = false;
  std::optional<std::string> host_name_;
  Instant last_heard_;

  ClockStats clock_;
  std::uint64_t ping_counter_ = 0;

  std::vector<proto::DisplayInfo> displays_;
  std::optional<std::uint32_t> selected_display_;
  proto::Reassembler reassembler_;
  Instant last_fragment_;
  bool awaiting_keyframe_ = true;
  std::optional<Instant> last_keyframe_request_;

  std::vector<proto::Message> to_host_;
  std::vector<SessionOutput> outputs_;
};

}  // namespace velmorak::viewer
