#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "p2p/endpoint.h"
#include "p2p/quic/datagram_queue.h"
#include "p2p/quic/first_packet.h"
#include "p2p/quic/pacer.h"
#include "p2p/quic/packet.h"
#include "p2p/quic/streams.h"
#include "p2p/quic/tls.h"

namespace velmorak::p2p {

// One QUIC connection as a state machine: packets and the time go in, packets come out. It has no
// socket and no timer, and believes in a single path that never changes.
class QuicSession {
 public:
  // What has happened since the owner last looked.
  struct News {
    bool streams = false;
    bool datagrams = false;
  };

  // Without a `peer`, any key will do.
  static Result<std::unique_ptr<QuicSession>> dial(const TlsIdentity& identity,
                                                   const TransportConfig& config,
                                                   std::optional<proto::EndpointId> peer,
                                                   const std::string& alpn, Instant now);
  // The first packet is still to be passed to `receive`.
  static Result<std::unique_ptr<QuicSession>> accept(const TlsIdentity& identity,
                                                     const TransportConfig& config,
                                                     std::span<const std::string> alpns,
                                                     const FirstPacket& first, Instant now);

  void receive(ByteView packet, Instant now);
  void on_expiry(Instant now);
  [[nodiscard]] Instant expiry() const;

  // The next packet, or no bytes when there is none to send now.
  ByteView write(PacketBuffer& buffer, Instant now);
  // Whether the packet just written holds a datagram that the next one holds again. The two must
  // leave in separate sends: a batch of packets travels some networks whole, and is lost whole.
  [[nodiscard]] bool copy_follows() const { return first_copy_sent_; }
  void on_path_change() { pacer_.on_path_change(); }

  void close(std::uint64_t code, Instant now);

  // True once both sides are known to have accepted each other.
  [[nodiscard]] bool established() const { return established_; }
  // Why the session is over. It then takes no more packets and writes none.
  [[nodiscard]] const std::optional<ConnectionError>& ending() const { return ending_; }
  // The packet that tells the peer so, unless there is nothing to tell.
  [[nodiscard]] const Bytes& farewell() const { return farewell_; }

  [[nodiscard]] bool is_server() const;
  [[nodiscard]] const ConnectionTag& tag() const { return tag_; }
  [[nodiscard]] ConnectionTag peer_tag() const;
  [[nodiscard]] const TlsSession& tls() const { return tls_; }
  // Without the queue that this session's own packets have left behind, once they all have arrived.
  [[nodiscard]] Duration rtt() const;
  // How long a datagram that was queued now would wait for the pacer.
  [[nodiscard]] Duration pacing_delay() const {
    return pacer_.time_for(outgoing_datagrams_.bytes());
  }
  [[nodiscard]] Duration probe_timeout() const;
  [[nodiscard]] std::optional<std::size_t> max_datagram_size() const;

  Streams& streams() { return *streams_; }
  DatagramQueue& outgoing_datagrams() { return outgoing_datagrams_; }
  DatagramQueue& incoming_datagrams() { return incoming_datagrams_; }
  News take_news() { return std::exchange(news_, {}); }

 private:
  QuicSession(const TlsIdentity& identity, const TransportConfig& config,
              std::optional<proto::EndpointId> peer);

  static ngtcp2_callbacks callbacks();
  Result<> adopt(ngtcp2_conn* connection, const TransportConfig& config,
                 std::span<const std::string> alpns);
  bool on_handshake_completed();
  bool on_handshake_confirmed();

  ngtcp2_ssize add_stream_data(const Streams::Unsent& piece, PacketBuffer& buffer, Instant now);
  bool may_send_datagram(Instant now);
  ngtcp2_ssize add_datagram(PacketBuffer& buffer, Instant now);

  [[nodiscard]] ngtcp2_conn_info statistics() const;
  void on_error(int status, Instant now);
  void end(ConnectionError reason, const ngtcp2_ccerr& code, Instant now);

  ConnectionTag tag_;
  std::uint16_t last_id_sequence_ = 0;
  TlsSession tls_;
  std::unique_ptr<ngtcp2_conn, decltype(&ngtcp2_conn_del)> connection_{nullptr, ngtcp2_conn_del};
  std::optional<Streams> streams_;
  DatagramQueue outgoing_datagrams_;
  DatagramQueue incoming_datagrams_;
  Pacer pacer_;
  // Of the datagram that is next to go.
  bool first_copy_sent_ = false;
  // Set while datagrams wait for the pacer.
  Instant resume_at_ = Instant::max();
  // The time of the packet that is being read.
  Instant received_at_;
  News news_;
  bool established_ = false;
  // A client's handshake is complete, and nothing was written since. ngtcp2 finishes its handshake
  // only in the next write, and would crash there if the server confirmed the handshake before.
  bool completed_unwritten_ = false;
  bool confirmed_too_early_ = false;
  std::optional<ConnectionError> ending_;
  Bytes farewell_;
};

}  // namespace velmorak::p2p
