/*
 * Holds stream data on its way between the application and ngtcp2. `write` copies bytes into
 * chunks, and the session sends them by calling `next_unsent` and then `on_sent`. The chunks stay
 * in place until `on_acknowledged`, because ngtcp2 keeps pointers into them for retransmission. In
 * the other direction `on_received` fills a buffer that `read` empties. A stream is forgotten only
 * when ngtcp2 has closed it and its end has been read, in either order.
 */
#include "p2p/quic/streams.h"

#include <algorithm>

namespace velmorak::p2p {

namespace {

// However much room a peer offers, a stream has no more than this under way. Streams are for
// control messages, so this small fixed window is all the congestion control that they get.
constexpr std::size_t kSendBuffer = 64 << 10;

std::unexpected<ConnectionError> stream_ended() {
  return std::unexpected(ConnectionError{ConnectionError::Kind::StreamEnded});
}

}  // namespace

std::optional<StreamId> Streams::open() {
  StreamId id = 0;
  if (ngtcp2_conn_open_bidi_stream(connection_, &id, nullptr) != 0) return std::nullopt;
  streams_.try_emplace(id);
  return id;
}

std::optional<StreamId> Streams::accept() {
  if (unaccepted_.empty()) return std::nullopt;
  const StreamId id = unaccepted_.front();
  unaccepted_.pop_front();
  return id;
}

ConnectionResult<std::size_t> Streams::write(StreamId id, ByteView bytes) {
  Stream* stream = find(id);
  if (!stream || stream->send.state != SendHalf::State::Open) return stream_ended();
  SendHalf& send = stream->send;

  // ngtcp2's credit counts only what it has been given, so bytes still queued here are subtracted,
  // for this stream and for all together. With 61440 bytes unacknowledged and ample credit, a
  // write of 5000 takes 65536 - 61440 = 4096, and the caller keeps the rest. Zero means no room
  // now, not an error.
  const std::size_t size =
      std::min<std::uint64_t>({bytes.size(), kSendBuffer - send.unacknowledged,
                               ngtcp2_conn_get_max_stream_data_left(connection_, id) - send.unsent,
                               ngtcp2_conn_get_max_data_left(connection_) - unsent_});
  if (size > 0) send.chunks.push_back(to_bytes(bytes.first(size)));
  send.unacknowledged += size;
  send.unsent += size;
  unsent_ += size;
  return size;
}

void Streams::finish(StreamId id) {
  Stream* stream = find(id);
  if (stream && stream->send.state == SendHalf::State::Open) {
    stream->send.state = SendHalf::State::Finishing;
  }
}

// No value means that nothing has come yet, empty bytes mean the end, and an error means a reset.
// Bytes that arrived before the end or the reset are handed out first.
std::optional<ConnectionResult<Bytes>> Streams::read(StreamId id, std::size_t limit) {
  Stream* stream = find(id);
  if (!stream) return Bytes{};
  ReceiveHalf& receive = stream->receive;

  if (!receive.unread.empty()) {
    const std::size_t size = std::min(limit, receive.unread.size());
    const auto end = receive.unread.begin() + static_cast<std::ptrdiff_t>(size);
    Bytes bytes(receive.unread.begin(), end);
    receive.unread.erase(receive.unread.begin(), end);
    // Credit goes back only as the application reads, so a peer whose data is left unread has to
    // stop at its window.
    ngtcp2_conn_extend_max_stream_offset(connection_, id, size);
    ngtcp2_conn_extend_max_offset(connection_, size);
    return bytes;
  }
  if (receive.state == ReceiveHalf::State::Open) return std::nullopt;

  // Copied out first, because `forget_if_done` may erase the stream that `receive` refers to.
  const bool was_reset = receive.state == ReceiveHalf::State::Reset;
  receive.end_was_read = true;
  forget_if_done(id);
  if (was_reset) return stream_ended();
  return Bytes{};
}

bool Streams::delivered() const {
  return std::ranges::all_of(streams_, [](const auto& entry) {
    const SendHalf& send = entry.second.send;
    // An end that is still to be sent counts as undelivered, even if every byte has been
    // acknowledged.
    return send.unacknowledged == 0 && send.state != SendHalf::State::Finishing;
  });
}

// The streams take turns.
std::optional<Streams::Unsent> Streams::next_unsent() const {
  // Begins after the stream served last, even if that one is gone by now. With streams 0, 4 and 8
  // and 4 served last, the order is 8, 0, 4.
  auto entry = streams_.upper_bound(last_sent_);
  for (std::size_t left = streams_.size(); left > 0; --left, ++entry) {
    if (entry == streams_.end()) entry = streams_.begin();
    const SendHalf& send = entry->second.send;
    const bool finishing = send.state == SendHalf::State::Finishing;
    if (send.unsent > 0) {
      const ByteView bytes = ByteView(send.chunks[send.next_chunk]).subspan(send.sent_of_next);
      // Only the last piece ends the stream. With chunks of 100 and 50 bytes unsent, the first
      // piece has 100 of 150 and does not; the second has 50 of 50 and does.
      return Unsent{entry->first, bytes, finishing && bytes.size() == send.unsent};
    }
    if (finishing) return Unsent{entry->first, {}, true};
  }
  return std::nullopt;
}

void Streams::on_sent(const Unsent& piece, std::size_t size) {
  SendHalf& send = streams_.at(piece.id).send;
  last_sent_ = piece.id;
  send.unsent -= size;
  unsent_ -= size;
  send.sent_of_next += size;
  // ngtcp2 took only part. After 1100 bytes of a 3000-byte chunk, the next piece is the remaining
  // 1900, and the stream's end waits with it.
  if (size < piece.bytes.size()) return;
  // A piece that only ends the stream has no chunk to step past.
  if (size > 0) ++send.next_chunk;
  send.sent_of_next = 0;
  if (piece.ends_stream) send.state = SendHalf::State::Ended;
}

void Streams::on_acknowledged(StreamId id, std::size_t size) {
  SendHalf& send = streams_.at(id).send;
  // `on_stopped` may have set the count to zero while acknowledgements were still due; the minimum
  // keeps it from wrapping.
  send.unacknowledged -= std::min(size, send.unacknowledged);
  send.acknowledged_of_first += size;
  // Frees whole chunks only. If 120 bytes are acknowledged of chunks of 100 and 50, the first goes
  // and 20 count towards the second. `next_chunk` is an index, so it moves down with each removal.
  while (send.next_chunk > 0 && send.acknowledged_of_first >= send.chunks.front().size()) {
    send.acknowledged_of_first -= send.chunks.front().size();
    send.chunks.pop_front();
    --send.next_chunk;
  }
}

void Streams::on_stopped(StreamId id) {
  SendHalf& send = streams_.at(id).send;
  send.state = SendHalf::State::Ended;
  send.unacknowledged = 0;
  // Also leaves the shared total, or these bytes would go on using up connection credit that other
  // streams could have.
  unsent_ -= std::exchange(send.unsent, 0);
}

void Streams::on_opened(StreamId id) {
  streams_.try_emplace(id);
  if (ngtcp2_is_bidi_stream(id)) unaccepted_.push_back(id);
}

void Streams::on_received(StreamId id, ByteView bytes, bool ends_stream) {
  Stream* stream = find(id);
  if (!stream) return;
  stream->receive.unread.insert(stream->receive.unread.end(), bytes.begin(), bytes.end());
  if (ends_stream) stream->receive.state = ReceiveHalf::State::Finished;
}

void Streams::on_reset(StreamId id) {
  Stream* stream = find(id);
  // A stream that has finished stays so. `on_closed` calls this too, and must not turn a proper
  // end into a reset.
  if (stream && stream->receive.state == ReceiveHalf::State::Open) {
    stream->receive.state = ReceiveHalf::State::Reset;
  }
}

void Streams::on_closed(StreamId id) {
  Stream* stream = find(id);
  if (!stream) return;
  on_stopped(id);
  on_reset(id);
  stream->closed = true;
  // Last, as it may erase the stream.
  forget_if_done(id);
}

Streams::Stream* Streams::find(StreamId id) {
  const auto entry = streams_.find(id);
  return entry == streams_.end() ? nullptr : &entry->second;
}

// A stream counts against the peer's limit for as long as we keep anything of it.
void Streams::forget_if_done(StreamId id) {
  const Stream& stream = streams_.at(id);
  if (!stream.closed || !stream.receive.end_was_read) return;
  streams_.erase(id);
  if (!ngtcp2_conn_is_local_stream(connection_, id)) {
    ngtcp2_conn_extend_max_streams_bidi(connection_, 1);
  }
}

}  // namespace velmorak::p2p
