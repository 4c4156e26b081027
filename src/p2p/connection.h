#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/clock.h"
#include "base/result.h"
#include "base/task.h"
#include "proto/endpoint_addr.h"

// Everything here belongs to the thread of the Runtime on which its Endpoint was bound. A task
// that one of these objects returns keeps what it needs alive and may be cancelled at any await.

namespace velmorak::p2p {

class ConnectionState;

// Why a connection, or an operation on one, failed.
struct ConnectionError {
  enum class Kind {
    ClosedByPeer,  // The peer's application closed it, with `code`.
    ClosedLocally,
    Refused,
    TimedOut,
    Unreachable,  // There is no address to try.
    Transport,    // A failed handshake or a breach of the protocol.
    StreamEnded,  // This stream was reset, stopped or finished; the connection lives.
    DatagramsDisabled,
    DatagramTooLarge,  // For the current path; the connection lives.
  };

  Kind kind;
  std::uint64_t code = 0;
  std::string detail;
};

std::string describe(const ConnectionError& error);

template <class T = void>
using ConnectionResult = Result<T, ConnectionError>;

// The far end of a path: a UDP address (never IPv4-mapped), or a relay that forwards to `peer`.
struct RelayedAddress {
  proto::RelayUrl relay;
  proto::EndpointId peer;

  auto operator<=>(const RelayedAddress&) const = default;
};
using TransportAddress = std::variant<SocketAddress, RelayedAddress>;

std::string describe(const TransportAddress& address);

// A way to the peer on which it has answered.
struct Path {
  TransportAddress remote;
  // For the selected path, with the time that a datagram now waits before it leaves.
  Duration rtt;
  bool selected;
};

// Streams are for control messages: they overtake datagrams, and have at most 64 KiB under way.
class SendStream {
 public:
  SendStream(std::shared_ptr<ConnectionState> connection, std::int64_t id);

  // Ends when the stream has taken the last byte, waiting while flow control holds it back. A
  // cancelled write may have sent a part.
  Task<ConnectionResult<>> write_all(ByteView bytes);
  // Tells the peer that nothing follows what was written.
  void finish();

 private:
  std::shared_ptr<ConnectionState> connection_;
  std::int64_t id_;
};

class RecvStream {
 public:
  RecvStream(std::shared_ptr<ConnectionState> connection, std::int64_t id);

  // The next 1 to `limit` bytes, or no bytes once the peer has finished the stream. What arrived
  // before the peer closed the connection is still read.
  Task<ConnectionResult<Bytes>> read_chunk(std::size_t limit);

 private:
  std::shared_ptr<ConnectionState> connection_;
  std::int64_t id_;
};

struct BiStream {
  SendStream send;
  RecvStream recv;
};

// A QUIC connection whose peer has proved its key. Copies refer to the same connection, which
// closes with code 0 when the last copy and the last of its streams are gone.
class Connection {
 public:
  explicit Connection(std::shared_ptr<ConnectionState> state);

  [[nodiscard]] const proto::EndpointId& remote_id() const;
  [[nodiscard]] const std::string& alpn() const;

  [[nodiscard]] std::vector<Path> paths() const;
  [[nodiscard]] std::optional<Path> selected_path() const;

  // Waits while the peer allows no further stream. The peer sees it with its first byte.
  Task<ConnectionResult<BiStream>> open_bi() const;
  Task<ConnectionResult<BiStream>> accept_bi() const;

  // Nothing when the peer takes no datagrams.
  [[nodiscard]] std::optional<std::size_t> max_datagram_size() const;
  [[nodiscard]] std::size_t datagram_send_space() const;
  // Ends when the send buffer has `bytes` free, or the connection is gone.
  Task<> wait_for_datagram_send_space(std::size_t bytes) const;
  // Waits while the send buffer has no room for it. On a lossy path it may arrive twice.
  Task<ConnectionResult<>> send_datagram(Bytes datagram) const;
  Task<ConnectionResult<Bytes>> read_datagram() const;

  // Stream bytes that were written before are sent ahead of the close. Later calls do nothing.
  void close(std::uint64_t code) const;
  Task<ConnectionError> closed() const;

 private:
  std::shared_ptr<ConnectionState> state_;
};

}  // namespace velmorak::p2p
