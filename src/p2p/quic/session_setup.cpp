// How a QuicSession is made: what it tells ngtcp2 and the peer, and what ngtcp2 tells it.

#include <algorithm>

#include "p2p/quic/session.h"
#include "p2p/random.h"

namespace velmorak::p2p {

namespace {

// Until it is measured. A lost first packet is sent again after three times this.
constexpr Duration kAssumedRtt = 100ms;
constexpr std::size_t kLargestWindow = 4 << 20;

ngtcp2_settings settings_for(const TransportConfig& config, Instant now) {
  ngtcp2_settings settings;
  ngtcp2_settings_default(&settings);
  settings.initial_ts = to_ngtcp2(now);
  settings.initial_rtt = to_ngtcp2(kAssumedRtt);
  settings.handshake_timeout = to_ngtcp2(config.idle_timeout);
  settings.no_pmtud = 1;
  // None of ngtcp2's congestion controllers suits video: under 1 % loss they fall seconds behind,
  // and after a quiet spell they send a key frame unpaced. The Pacer takes their place. They cannot
  // be switched off, but their window is never below two packets of the size that they are told
  // here. The real size is that of the buffer that they write into.
  settings.cc_algo = NGTCP2_CC_ALGO_RENO;
  settings.max_tx_udp_payload_size = kLargestWindow / 2;
  settings.no_tx_udp_payload_size_shaping = 1;
  return settings;
}

ngtcp2_transport_params parameters_for(const TransportConfig& config) {
  ngtcp2_transport_params parameters;
  ngtcp2_transport_params_default(&parameters);
  parameters.initial_max_streams_bidi = config.max_bidi_streams;
  parameters.initial_max_streams_uni = config.max_uni_streams;
  parameters.initial_max_stream_data_bidi_local = config.stream_receive_window;
  parameters.initial_max_stream_data_bidi_remote = config.stream_receive_window;
  parameters.initial_max_stream_data_uni = config.stream_receive_window;
  parameters.initial_max_data = config.receive_window;
  parameters.max_datagram_frame_size = std::min(config.datagram_receive_buffer, kMaxPacketSize);
  parameters.max_idle_timeout = to_ngtcp2(config.idle_timeout);
  parameters.disable_active_migration = 1;
  return parameters;
}

// The one path that ngtcp2 is told of. Where packets really go is decided underneath it.
const ngtcp2_path* nominal_path() {
  static ngtcp2_sockaddr_in address{.sin_family = NGTCP2_AF_INET};
  static const ngtcp2_addr end{reinterpret_cast<ngtcp2_sockaddr*>(&address), sizeof address};
  static const ngtcp2_path path{.local = end, .remote = end};
  return &path;
}

QuicSession& session_of(void* user_data) { return *static_cast<QuicSession*>(user_data); }

// Without session tickets, TLS has nothing to say once the handshake is over. GnuTLS would obey a
// KeyUpdate, which QUIC forbids, and ngtcp2 would abort the process when it is handed the new keys.
int receive_tls_data(ngtcp2_conn* connection, ngtcp2_encryption_level level, std::uint64_t offset,
                     const std::uint8_t* bytes, std::size_t size, void* user_data) {
  if (level == NGTCP2_ENCRYPTION_LEVEL_1RTT || ngtcp2_conn_get_handshake_completed(connection)) {
    ngtcp2_conn_set_tls_alert(connection, GNUTLS_A_UNEXPECTED_MESSAGE);
    return NGTCP2_ERR_CRYPTO;
  }
  return ngtcp2_crypto_recv_crypto_data_cb(connection, level, offset, bytes, size, user_data);
}

}  // namespace

QuicSession::QuicSession(const TlsIdentity& identity, const TransportConfig& config,
                         std::optional<proto::EndpointId> peer)
    : tag_(random_value<ConnectionTag>()),
      tls_(identity, peer),
      outgoing_datagrams_(config.datagram_send_buffer),
      incoming_datagrams_(config.datagram_receive_buffer) {}

Result<std::unique_ptr<QuicSession>> QuicSession::dial(const TlsIdentity& identity,
                                                       const TransportConfig& config,
                                                       std::optional<proto::EndpointId> peer,
                                                       const std::string& alpn, Instant now) {
  std::unique_ptr<QuicSession> session(new QuicSession(identity, config, peer));
  const ngtcp2_callbacks handlers = callbacks();
  const ngtcp2_settings settings = settings_for(config, now);
  const ngtcp2_transport_params parameters = parameters_for(config);
  const ngtcp2_cid own_id = connection_id(session->tag_);
  const ngtcp2_cid peer_id = connection_id(random_value<ConnectionTag>());

  ngtcp2_conn* connection = nullptr;
  const int status =
      ngtcp2_conn_client_new(&connection, &peer_id, &own_id, nominal_path(), NGTCP2_PROTO_VER_V1,
                             &handlers, &settings, &parameters, nullptr, session.get());
  if (status != 0) return fail("cannot start a connection: {}", ngtcp2_strerror(status));
  RETURN_IF_ERROR(session->adopt(connection, config, {&alpn, 1}));
  return session;
}

Result<std::unique_ptr<QuicSession>> QuicSession::accept(const TlsIdentity& identity,
                                                         const TransportConfig& config,
                                                         std::span<const std::string> alpns,
                                                         const FirstPacket& first, Instant now) {
  std::unique_ptr<QuicSession> session(new QuicSession(identity, config, std::nullopt));
  const ngtcp2_callbacks handlers = callbacks();
  ngtcp2_settings settings = settings_for(config, now);
  ngtcp2_transport_params parameters = parameters_for(config);
  parameters.original_dcid = first.original_id;
  parameters.original_dcid_present = 1;
  if (first.token == FirstPacket::Token::Valid) {
    settings.token = first.token_bytes.data();
    settings.tokenlen = first.token_bytes.size();
    settings.token_type = NGTCP2_TOKEN_TYPE_RETRY;
    parameters.retry_scid = first.destination_id;
    parameters.retry_scid_present = 1;
  }
  const ngtcp2_cid own_id = connection_id(session->tag_);

  ngtcp2_conn* connection = nullptr;
  const int status = ngtcp2_conn_server_new(&connection, &first.source_id, &own_id, nominal_path(),
                                            NGTCP2_PROTO_VER_V1, &handlers, &settings, &parameters,
                                            nullptr, session.get());
  if (status != 0) return fail("cannot accept a connection: {}", ngtcp2_strerror(status));
  RETURN_IF_ERROR(session->adopt(connection, config, alpns));
  return session;
}

Result<> QuicSession::adopt(ngtcp2_conn* connection, const TransportConfig& config,
                            std::span<const std::string> alpns) {
  connection_.reset(connection);
  streams_.emplace(connection);
  ngtcp2_conn_set_keep_alive_timeout(connection, to_ngtcp2(config.keep_alive_interval));
  return tls_.attach(connection, is_server() ? TlsSession::Role::Server : TlsSession::Role::Client,
                     alpns);
}

// A client's handshake is complete before the server has judged its key, so it waits for the
// server's confirmation.
bool QuicSession::on_handshake_completed() {
  if (!tls_.peer() || tls_.alpn().empty()) return false;
  established_ = is_server();
  completed_unwritten_ = !is_server();
  return true;
}

// An honest server cannot confirm the handshake before it has the client's Finished, which goes
// out in a write.
bool QuicSession::on_handshake_confirmed() {
  confirmed_too_early_ = completed_unwritten_;
  established_ = !confirmed_too_early_;
  return established_;
}

ngtcp2_callbacks QuicSession::callbacks() {
  ngtcp2_callbacks on{};
  on.client_initial = ngtcp2_crypto_client_initial_cb;
  on.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  on.recv_crypto_data = receive_tls_data;
  on.recv_retry = ngtcp2_crypto_recv_retry_cb;
  on.encrypt = ngtcp2_crypto_encrypt_cb;
  on.decrypt = ngtcp2_crypto_decrypt_cb;
  on.hp_mask = ngtcp2_crypto_hp_mask_cb;
  on.update_key = ngtcp2_crypto_update_key_cb;
  on.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  on.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  on.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  on.version_negotiation = ngtcp2_crypto_version_negotiation_cb;

  on.rand = [](std::uint8_t* bytes, std::size_t size, const ngtcp2_rand_ctx*) {
    fill_random({bytes, size});
  };
  on.get_new_connection_id = [](ngtcp2_conn*, ngtcp2_cid* id, std::uint8_t* reset_token,
                                std::size_t, void* self) {
    *id = connection_id(session_of(self).tag_, ++session_of(self).last_id_sequence_);
    fill_random({reset_token, NGTCP2_STATELESS_RESET_TOKENLEN});
    return 0;
  };
  on.handshake_completed = [](ngtcp2_conn*, void* self) {
    return session_of(self).on_handshake_completed() ? 0 : NGTCP2_ERR_CALLBACK_FAILURE;
  };
  on.handshake_confirmed = [](ngtcp2_conn*, void* self) {
    return session_of(self).on_handshake_confirmed() ? 0 : NGTCP2_ERR_CALLBACK_FAILURE;
  };

  on.stream_open = [](ngtcp2_conn*, StreamId id, void* self) {
    session_of(self).streams_->on_opened(id);
    session_of(self).news_.streams = true;
    return 0;
  };
  on.recv_stream_data = [](ngtcp2_conn*, std::uint32_t flags, StreamId id, std::uint64_t,
                           const std::uint8_t* bytes, std::size_t size, void* self, void*) {
    session_of(self).streams_->on_received(id, {bytes, size}, flags & NGTCP2_STREAM_DATA_FLAG_FIN);
    session_of(self).news_.streams = true;
    return 0;
  };
  on.acked_stream_data_offset = [](ngtcp2_conn*, StreamId id, std::uint64_t, std::uint64_t size,
                                   void* self, void*) {
    session_of(self).streams_->on_acknowledged(id, size);
    return 0;
  };
  on.stream_reset = [](ngtcp2_conn*, StreamId id, std::uint64_t, std::uint64_t, void* self, void*) {
    session_of(self).streams_->on_reset(id);
    session_of(self).news_.streams = true;
    return 0;
  };
  on.stream_close = [](ngtcp2_conn*, std::uint32_t, StreamId id, std::uint64_t, void* self, void*) {
    session_of(self).streams_->on_closed(id);
    session_of(self).news_.streams = true;
    return 0;
  };
  on.recv_datagram = [](ngtcp2_conn*, std::uint32_t, const std::uint8_t* bytes, std::size_t size,
                        void* self) {
    session_of(self).incoming_datagrams_.push(Bytes(bytes, bytes + size));
    session_of(self).news_.datagrams = true;
    return 0;
  };
  on.ack_datagram = [](ngtcp2_conn*, std::uint64_t id, void* self) {
    session_of(self).pacer_.on_acknowledged(id, session_of(self).received_at_);
    return 0;
  };
  return on;
}

}  // namespace velmorak::p2p
