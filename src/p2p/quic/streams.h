#pragma once

#include <ngtcp2/ngtcp2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "base/bytes.h"
#include "p2p/connection.h"

namespace velmorak::p2p {

using StreamId = std::int64_t;

// The bytes of one connection's streams, between the application and ngtcp2. It takes only what the
// peer has room for, and gives the peer new room only for what the application has read.
class Streams {
 public:
  // The next piece to put into a packet.
  struct Unsent {
    StreamId id;
    ByteView bytes;
    bool ends_stream;
  };

  explicit Streams(ngtcp2_conn* connection) : connection_(connection) {}

  // For the application. Nothing, or 0 bytes taken, means "not yet".
  std::optional<StreamId> open();
  std::optional<StreamId> accept();
  ConnectionResult<std::size_t> write(StreamId id, ByteView bytes);
  void finish(StreamId id);
  std::optional<ConnectionResult<Bytes>> read(StreamId id, std::size_t limit);

  // Whether the peer has acknowledged all that was written.
  [[nodiscard]] bool delivered() const;

  // For ngtcp2.
  [[nodiscard]] std::optional<Unsent> next_unsent() const;
  void on_sent(const Unsent& piece, std::size_t size);
  void on_acknowledged(StreamId id, std::size_t size);
  void on_stopped(StreamId id);
  void on_opened(StreamId id);
  void on_received(StreamId id, ByteView bytes, bool ends_stream);
  void on_reset(StreamId id);
  void on_closed(StreamId id);

 private:
  struct SendHalf {
    enum class State { Open, Finishing, Ended };

    State state = State::Open;
    // ngtcp2 points into these until the peer has acknowledged them.
    std::deque<Bytes> chunks;
    std::size_t acknowledged_of_first = 0;
    std::size_t next_chunk = 0;
    std::size_t sent_of_next = 0;
    std::size_t unsent = 0;
    std::size_t unacknowledged = 0;
  };

  struct ReceiveHalf {
    enum class State { Open, Finished, Reset };

    State state = State::Open;
    std::deque<std::uint8_t> unread;
    bool end_was_read = false;
  };

  struct Stream {
    SendHalf send;
    ReceiveHalf receive;
    bool closed = false;
  };

  Stream* find(StreamId id);
  void forget_if_done(StreamId id);

  ngtcp2_conn* connection_;
  std::map<StreamId, Stream> streams_;
  std::deque<StreamId> unaccepted_;
  std::size_t unsent_ = 0;
  StreamId last_sent_ = -1;
};

}  // namespace velmorak::p2p
