#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/channel.h"
#include "base/runtime.h"
#include "host/net/connection_gate.h"
#include "host/net/net_error.h"
#include "host/video/video_link.h"
#include "p2p/connection.h"
#include "proto/message.h"

namespace velmorak::host {

// The application codes with which the host closes a connection.
inline constexpr std::uint64_t kCloseNormal = 0;
inline constexpr std::uint64_t kCloseRefused = 1;

// What hangs over a peer until it is admitted: its places in the gate, and a watchdog that closes
// its connection at the deadline. Destruction lifts both.
class AdmissionGuard {
 public:
  AdmissionGuard(p2p::Connection connection, Instant deadline, std::vector<LimitPermit> permits);

 private:
  std::vector<LimitPermit> permits_;
  Job watchdog_;
};

// One viewer's connection with its control stream, whether admitted or not. It reads and decodes
// the stream ahead of the session, and closes the connection on destruction. It belongs to the
// runtime's thread.
class PeerConnection {
 public:
  // A message, or the error that ended the stream.
  using Received = Result<proto::Message, NetError>;

  PeerConnection(p2p::Connection connection, const IncomingSource& source, p2p::BiStream control,
                 AdmissionGuard guard);
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;
  ~PeerConnection();

  // The key that the peer proved in the handshake.
  [[nodiscard]] const proto::EndpointId& remote_id() const { return connection_.remote_id(); }
  // The peer's address on the path in use now; nothing through a relay.
  [[nodiscard]] std::optional<IpAddress> path_info() const;
  [[nodiscard]] const VideoLink& video_link() const { return video_link_; }

  // Nothing once the viewer has left in good order, and after an error.
  Task<std::optional<Received>> receive() { return messages_.receive(); }

  // A send that failed or was cancelled may have left half a frame, so no other may follow it.
  Task<Result<void, NetError>> send_framed(const proto::Message& message);

  // For a peer that may wait for the user's answer: it has no deadline any more.
  void release_guard() { guard_.reset(); }
  // For a peer that is trusted: it may also send frames of any size.
  void promote();

 private:
  using MessageChannel = std::pair<Sender<Received>, Receiver<Received>>;

  PeerConnection(p2p::Connection connection, const IncomingSource& source, p2p::BiStream control,
                 AdmissionGuard guard, MessageChannel messages);

  Task<> read_control_stream(p2p::RecvStream stream, Sender<Received> messages);

  p2p::Connection connection_;
  IncomingSource source_;
  VideoLink video_link_;
  std::optional<AdmissionGuard> guard_;
  p2p::SendStream send_;
  Receiver<Received> messages_;
  std::size_t payload_limit_;
  Job reader_;
};

}  // namespace velmorak::host
