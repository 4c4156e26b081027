/*
 * Drives one ngtcp2 connection. `receive` and `on_expiry` feed it packets and time; `write` fills
 * one packet per call, first from streams, then from datagrams that the pacer lets go, then with
 * whatever ngtcp2 itself has to send. An ngtcp2 failure in any of the three goes to `on_error`,
 * which sets `ending_`. From then on packets, timers, writes and further closes are ignored, and
 * the first reason stands.
 */
#include "p2p/quic/session.h"

#include <algorithm>

namespace velmorak::p2p {

namespace {

using Kind = ConnectionError::Kind;

// A datagram frame's type and length.
constexpr std::size_t kDatagramHeaderSize = 3;
// A packet's flags, longest packet number and authentication tag.
constexpr std::size_t kPacketOverhead = 1 + 4 + 16;

// The pacer is woken no more often, so that datagrams leave a few at a time.
constexpr Duration kPacingStep = 500us;

Duration from_ngtcp2(ngtcp2_duration duration) { return std::chrono::nanoseconds(duration); }

std::string alert_text(std::uint8_t alert) {
  const char* name = gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alert));
  return name ? name : fmt::format("TLS alert {}", alert);
}

ConnectionError reason_given_by_peer(const ngtcp2_ccerr& close) {
  const std::uint64_t code = close.error_code;
  if (close.type == NGTCP2_CCERR_TYPE_APPLICATION) return {Kind::ClosedByPeer, code};
  // An application's code is withheld while the handshake runs.
  if (code == NGTCP2_CONNECTION_REFUSED || code == NGTCP2_APPLICATION_ERROR) return {Kind::Refused};
  // TLS alerts travel as 0x100 plus the alert in the low byte: 0x128 passes this test and is alert
  // 0x28, or 40.
  if ((code & ~std::uint64_t{0xff}) == NGTCP2_CRYPTO_ERROR) {
    return {Kind::Transport, code,
            "the peer ended the handshake: " + alert_text(static_cast<std::uint8_t>(code))};
  }
  return {Kind::Transport, code, fmt::format("the peer reported transport error {:#x}", code)};
}

}  // namespace

void QuicSession::receive(ByteView packet, Instant now) {
  if (ending_) return;
  // Set before the read, because the acknowledgement callback runs inside it and hands this time
  // to the pacer.
  received_at_ = now;
  const int status =
      ngtcp2_conn_read_pkt(connection_.get(), ngtcp2_conn_get_path(connection_.get()), nullptr,
                           packet.data(), packet.size(), to_ngtcp2(now));
  if (status != 0) return on_error(status, now);
  const ngtcp2_conn_info path = statistics();
  // Comes after the read, when all acknowledgements in the packet have reached the pacer. A latest
  // round trip of 30 ms over a minimum of 20 ms gives 10 ms of queuing; the inner minimum keeps
  // the unsigned subtraction from wrapping when the latest is the smaller.
  pacer_.adjust(now, from_ngtcp2(path.latest_rtt - std::min(path.min_rtt, path.latest_rtt)));
}

void QuicSession::on_expiry(Instant now) {
  if (expiry() > now) return;
  // The pacer's wake-up is used up. Left in place, it would keep `expiry` in the past;
  // `may_send_datagram` sets a new one if it is still too early.
  resume_at_ = Instant::max();
  const int status = ngtcp2_conn_handle_expiry(connection_.get(), to_ngtcp2(now));
  if (status != 0) on_error(status, now);
}

Instant QuicSession::expiry() const {
  if (ending_) return Instant::max();
  const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(connection_.get());
  // Compared as unsigned ngtcp2 times before converting: ngtcp2 gives its largest value when no
  // timer is set, which would turn negative as a signed duration and look long overdue.
  return Instant(from_ngtcp2(std::min(expiry, to_ngtcp2(resume_at_))));
}

// Stream data goes first and is not paced, so that a backlog of video never holds up a control
// message.
ByteView QuicSession::write(PacketBuffer& buffer, Instant now) {
  if (ending_) return {};
  ngtcp2_ssize size = 0;
  // NGTCP2_ERR_WRITE_MORE means that the packet in `buffer` is unfinished and has room, so each
  // round adds another frame to the same packet. The last branch adds no data of ours and
  // completes what was begun; it yields 0 when there is nothing to send.
  do {
    if (const auto piece = streams_->next_unsent()) {
      size = add_stream_data(*piece, buffer, now);
    } else if (may_send_datagram(now)) {
      size = add_datagram(buffer, now);
    } else {
      size = ngtcp2_conn_write_pkt(connection_.get(), nullptr, nullptr, buffer.data(),
                                   buffer.size(), to_ngtcp2(now));
    }
  } while (size == NGTCP2_ERR_WRITE_MORE);

  if (size >= 0) {
    // ngtcp2 has now had its write after the handshake, so a confirmation from the server no
    // longer counts as too early.
    completed_unwritten_ = false;
    return ByteView(buffer).first(static_cast<std::size_t>(size));
  }
  on_error(static_cast<int>(size), now);
  return {};
}

ngtcp2_ssize QuicSession::add_stream_data(const Streams::Unsent& piece, PacketBuffer& buffer,
                                          Instant now) {
  const std::uint32_t flags =
      NGTCP2_WRITE_STREAM_FLAG_MORE | (piece.ends_stream ? NGTCP2_WRITE_STREAM_FLAG_FIN : 0);
  // Stays -1 when no stream frame went in. Zero is different: it is what an empty piece that only
  // ends the stream reports, and `on_sent` must hear of it.
  ngtcp2_ssize taken = -1;
  const ngtcp2_ssize size = ngtcp2_conn_write_stream(
      connection_.get(), nullptr, nullptr, buffer.data(), buffer.size(), &taken, flags, piece.id,
      piece.bytes.data(), piece.bytes.size(), to_ngtcp2(now));
  // The sending side is already shut. `on_stopped` drops the unsent bytes, so `next_unsent` does
  // not offer this stream again, and the returned code lets the loop in `write` carry on instead
  // of ending the session.
  if (size == NGTCP2_ERR_STREAM_SHUT_WR) {
    streams_->on_stopped(piece.id);
    return NGTCP2_ERR_WRITE_MORE;
  }
  if (taken >= 0) streams_->on_sent(piece, static_cast<std::size_t>(taken));
  return size;
}

bool QuicSession::may_send_datagram(Instant now) {
  if (outgoing_datagrams_.empty()) return false;
  if (pacer_.ready_at() > now) {
    // If the pacer is ready in 100 us, the wake-up is still 500 us away; if it is ready in 2 ms,
    // the wake-up is then.
    resume_at_ = std::max(pacer_.ready_at(), now + kPacingStep);
    return false;
  }
  const ngtcp2_conn_info path = statistics();
  // Before the first measurement ngtcp2's minimum is its largest value, and the smoothed time,
  // which starts from the assumed one, is used instead.
  const Duration shortest_rtt = from_ngtcp2(std::min(path.min_rtt, path.smoothed_rtt));
  // A full window sets no wake-up: room comes from a received packet or from one of ngtcp2's own
  // timers.
  return path.bytes_in_flight < pacer_.window(shortest_rtt);
}

ngtcp2_ssize QuicSession::add_datagram(PacketBuffer& buffer, Instant now) {
  const Bytes& datagram = outgoing_datagrams_.front();
  // The first of two copies ends its packet, so that they are not lost together.
  const bool goes_again = pacer_.sends_twice() && !first_copy_sent_;
  const std::uint32_t flags = goes_again ? 0 : NGTCP2_WRITE_DATAGRAM_FLAG_MORE;
  int taken = 0;
  const ngtcp2_ssize size = ngtcp2_conn_write_datagram(
      connection_.get(), nullptr, nullptr, buffer.data(), buffer.size(), &taken, flags,
      pacer_.next_id(), datagram.data(), datagram.size(), to_ngtcp2(now));
  if (taken) {
    // A first copy stays at the front of the queue, and the second one removes it. If the pacer
    // gives up sending twice in between, `goes_again` is false all the same and the datagram is
    // still removed. When nothing was taken, the datagram waits unchanged for a later packet.
    const std::size_t sent = goes_again ? datagram.size() : outgoing_datagrams_.pop().size();
    first_copy_sent_ = goes_again;
    pacer_.on_sent(sent, !outgoing_datagrams_.empty(), now);
  }
  return size;
}

void QuicSession::close(std::uint64_t code, Instant now) {
  if (ending_) return;
  ngtcp2_ccerr close;
  // QUIC carries the code as a variable-length integer of at most 2^62 - 1, so a larger one is cut
  // to that for the peer. The local reason keeps the code as given.
  ngtcp2_ccerr_set_application_error(&close, std::min<std::uint64_t>(code, NGTCP2_MAX_VARINT),
                                     nullptr, 0);
  end({Kind::ClosedLocally, code}, close, now);
}

void QuicSession::on_error(int status, Instant now) {
  ngtcp2_ccerr close;
  ngtcp2_ccerr_set_liberr(&close, status, nullptr, 0);
  std::string detail = ngtcp2_strerror(status);
  // The cases that return leave `farewell_` empty, so the peer is told nothing. Those that break,
  // and any status not listed, go on to `end` with the code in `close`, which starts out as
  // ngtcp2's own translation of the status.
  switch (status) {
    case NGTCP2_ERR_DRAINING:
      ending_ = reason_given_by_peer(*ngtcp2_conn_get_ccerr(connection_.get()));
      return;
    case NGTCP2_ERR_IDLE_CLOSE:
    case NGTCP2_ERR_HANDSHAKE_TIMEOUT:
      ending_ = {Kind::TimedOut};
      return;
    case NGTCP2_ERR_DROP_CONN:
    case NGTCP2_ERR_RETRY:
    case NGTCP2_ERR_RECV_VERSION_NEGOTIATION:
      ending_ = {Kind::Transport, 0, "the peer does not speak our protocol"};
      return;
    case NGTCP2_ERR_CALLBACK_FAILURE:
      // A callback can report only a general failure; the flag from `on_handshake_confirmed` tells
      // this cause from the others.
      if (!confirmed_too_early_) break;
      ngtcp2_ccerr_set_transport_error(&close, NGTCP2_PROTOCOL_VIOLATION, nullptr, 0);
      detail = "the peer confirmed the handshake before it could";
      break;
    case NGTCP2_ERR_CRYPTO: {
      const std::uint8_t alert = ngtcp2_conn_get_tls_alert(connection_.get());
      ngtcp2_ccerr_set_tls_alert(&close, alert, nullptr, 0);
      detail = tls_.met_wrong_peer() ? "the peer is not the one that was dialed"
                                     : "the handshake failed: " + alert_text(alert);
      break;
    }
  }
  end({Kind::Transport, close.error_code, std::move(detail)}, close, now);
}

// Since `ending_` stops `write`, the closing packet is built here and kept in `farewell_` for the
// owner to send. It stays empty if ngtcp2 has no packet to give.
void QuicSession::end(ConnectionError reason, const ngtcp2_ccerr& code, Instant now) {
  ending_ = std::move(reason);
  PacketBuffer buffer;
  const ngtcp2_ssize size = ngtcp2_conn_write_connection_close(
      connection_.get(), nullptr, nullptr, buffer.data(), buffer.size(), &code, to_ngtcp2(now));
  if (size > 0) farewell_.assign(buffer.begin(), buffer.begin() + size);
}

bool QuicSession::is_server() const { return ngtcp2_conn_is_server(connection_.get()); }

ConnectionTag QuicSession::peer_tag() const {
  return tag_of(*ngtcp2_conn_get_dcid(connection_.get()));
}

ngtcp2_conn_info QuicSession::statistics() const {
  ngtcp2_conn_info info;
  ngtcp2_conn_get_conn_info(connection_.get(), &info);
  return info;
}

// The smoothed round trip keeps the queue that the last burst met until the next acknowledgement,
// which at a low bit rate may be seconds away. Once everything sent has been acknowledged and
// nothing waits to be sent, no queue of ours is left on the path.
Duration QuicSession::rtt() const {
  const ngtcp2_conn_info path = statistics();
  const bool drained = path.bytes_in_flight == 0 && outgoing_datagrams_.empty();
  return from_ngtcp2(drained ? std::min(path.min_rtt, path.smoothed_rtt) : path.smoothed_rtt);
}

Duration QuicSession::probe_timeout() const {
  return from_ngtcp2(ngtcp2_conn_get_pto(connection_.get()));
}

std::optional<std::size_t> QuicSession::max_datagram_size() const {
  const auto* peer = ngtcp2_conn_get_remote_transport_params(connection_.get());
  // The peer's limit includes the frame header, so a limit of 3 or less leaves no room for data,
  // and the subtraction below cannot wrap.
  if (!peer || peer->max_datagram_frame_size <= kDatagramHeaderSize) return std::nullopt;
  // With a 10-byte connection id the room is 1200 - 21 - 10 = 1169. A peer that takes frames of
  // 1200 bytes gets datagrams of up to 1166, and one that takes 500 gets 497.
  const std::size_t room =
      kMaxPacketSize - kPacketOverhead - ngtcp2_conn_get_dcid(connection_.get())->datalen;
  return std::min<std::uint64_t>(room, peer->max_datagram_frame_size) - kDatagramHeaderSize;
}

}  // namespace velmorak::p2p
