/*
 * Runs the TLS 1.3 handshake of a QUIC connection on GnuTLS, with bare Ed25519 keys where
 * certificates would usually be. TlsIdentity::create() wraps a key in DER and loads it into
 * credentials, which a TlsSession then holds for as long as it lives. attach() makes and
 * configures the GnuTLS session and ties it to ngtcp2 through reference_, whose user_data leads
 * callbacks back to the object. During the handshake check_peer() records the peer's key and
 * decides whether to go on. alpn() and export_key() read from the session, so they need attach()
 * first.
 */
#include "p2p/quic/tls.h"

#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <vector>

namespace velmorak::p2p {

namespace {

// The list starts from NONE, so nothing outside it can be negotiated. Both certificate types are
// raw public keys, which means that a peer with only X.509 certificates finds no common ground.
// QUIC does not allow TLS 1.3's middlebox compatibility mode, hence the last entry.
constexpr const char* kPriorities =
    "NONE:+VERS-TLS1.3:+AES-128-GCM:+CHACHA20-POLY1305:+AEAD:+GROUP-X25519:+SIGN-EDDSA-ED25519:"
    "+CTYPE-CLI-RAWPK:+CTYPE-SRV-RAWPK:%DISABLE_TLS13_COMPAT_MODE";

// In DER an Ed25519 key is a fixed prefix and then its 32 bytes (RFC 8410).
constexpr std::array<std::uint8_t, 12> kPublicKeyPrefix = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                           0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
constexpr std::array<std::uint8_t, 16> kSecretKeyPrefix = {
    0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};

Bytes der(ByteView prefix, ByteView key) {
  Bytes encoded = to_bytes(prefix);
  append(encoded, key);
  return encoded;
}

// The result points into `bytes` and copies nothing, so the bytes must outlive its use.
gnutls_datum_t datum(ByteView bytes) {
  return {const_cast<std::uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size())};
}

// GnuTLS reports errors as negative numbers, so zero and above count as success.
Result<> check(int status) {
  if (status < 0) return fail("cannot set up TLS: {}", gnutls_strerror(status));
  return {};
}

std::optional<proto::EndpointId> presented_key(gnutls_session_t session) {
  unsigned count = 0;
  const gnutls_datum_t* keys = gnutls_certificate_get_peers(session, &count);
  // A raw public key comes alone, with no chain behind it.
  if (!keys || count != 1) return std::nullopt;

  proto::EndpointId id;
  const ByteView key(keys->data, keys->size);
  // The length must be exact, here 12 + 32 = 44 bytes. Checking it first also keeps first() and
  // last() within the key.
  if (key.size() != kPublicKeyPrefix.size() + id.bytes.size() ||
      !std::ranges::equal(key.first(kPublicKeyPrefix.size()), kPublicKeyPrefix)) {
    return std::nullopt;
  }
  std::ranges::copy(key.last(id.bytes.size()), id.bytes.begin());
  // GnuTLS takes a proof under any key that Nettle takes, and some keys need no secret for it.
  if (!id.is_provable()) return std::nullopt;
  return id;
}

// Works only after attach() has stored &reference_ in the session. ngtcp2's own GnuTLS callbacks
// expect the same type behind that pointer.
ngtcp2_crypto_conn_ref& reference_of(gnutls_session_t session) {
  return *static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
}

// To GnuTLS the extension is optional, and without it ngtcp2 goes on until it aborts the process.
int require_transport_parameters(gnutls_session_t session, unsigned, unsigned, unsigned,
                                 const gnutls_datum_t*) {
  // The pointer is null until ngtcp2 has taken in the peer's parameters. Any negative result from
  // the hook ends the handshake.
  ngtcp2_crypto_conn_ref& reference = reference_of(session);
  const bool known = ngtcp2_conn_get_remote_transport_params(reference.get_conn(&reference));
  return known ? 0 : GNUTLS_E_MISSING_EXTENSION;
}

}  // namespace

Result<TlsIdentity> TlsIdentity::create(const SecretKey& key) {
  gnutls_certificate_credentials_t credentials = nullptr;
  RETURN_IF_ERROR(check(gnutls_certificate_allocate_credentials(&credentials)));
  TlsIdentity identity;
  // The identity owns the credentials from here on, so the early return below frees them too.
  identity.credentials_.reset(credentials, gnutls_certificate_free_credentials);
  // A SecretKey's halves belong together, so GnuTLS need not try them on each other.
  gnutls_certificate_set_flags(credentials, GNUTLS_CERTIFICATE_SKIP_KEY_CERT_MATCH);

  // These need names of their own: the datums below only point into them, and a temporary would be
  // gone before GnuTLS reads it.
  const Bytes public_der = der(kPublicKeyPrefix, key.id().bytes);
  const Bytes secret_der = der(kSecretKeyPrefix, key.seed());
  const gnutls_datum_t public_key = datum(public_der);
  const gnutls_datum_t secret_key = datum(secret_der);
  RETURN_IF_ERROR(check(gnutls_certificate_set_rawpk_key_mem(
      credentials, &public_key, &secret_key, GNUTLS_X509_FMT_DER, nullptr, 0, nullptr, 0, 0)));
  return identity;
}

TlsSession::TlsSession(TlsIdentity identity, std::optional<proto::EndpointId> expected_peer)
    : identity_(std::move(identity)), expected_peer_(expected_peer) {}

// The session uses the credentials without owning them. Members are destroyed after this body, so
// identity_ still holds them while the session is torn down.
TlsSession::~TlsSession() { gnutls_deinit(session_); }

// To be called once, before the handshake starts. An error can leave the session half configured,
// and the object is then only good for destruction.
Result<> TlsSession::attach(ngtcp2_conn* connection, Role role,
                            std::span<const std::string> alpns) {
  const bool server = role == Role::Server;
  // Without GNUTLS_ENABLE_RAWPK, GnuTLS would not negotiate the raw key types that kPriorities
  // names.
  RETURN_IF_ERROR(check(gnutls_init(&session_, (server ? GNUTLS_SERVER : GNUTLS_CLIENT) |
                                                   GNUTLS_ENABLE_RAWPK | GNUTLS_NO_TICKETS)));
  RETURN_IF_ERROR(check(gnutls_priority_set_direct(session_, kPriorities, nullptr)));
  RETURN_IF_ERROR(check(server ? ngtcp2_crypto_gnutls_configure_server_session(session_)
                               : ngtcp2_crypto_gnutls_configure_client_session(session_)));
  RETURN_IF_ERROR(
      check(gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, identity_.credentials())));

  std::vector<gnutls_datum_t> protocols;
  for (const std::string& alpn : alpns) protocols.push_back(datum(bytes_of(alpn)));
  // Being mandatory, ALPN fails the handshake when the two sides share no protocol.
  RETURN_IF_ERROR(check(gnutls_alpn_set_protocols(
      session_, protocols.data(), static_cast<unsigned>(protocols.size()), GNUTLS_ALPN_MANDATORY)));

  // A server does not ask for a client's key by default. Requiring it makes a client that shows
  // none fail.
  if (server) gnutls_certificate_server_set_request(session_, GNUTLS_CERT_REQUIRE);
  gnutls_session_set_verify_function(session_, check_peer);
  // The peer's parameters arrive in the ClientHello for a server and in the EncryptedExtensions
  // for a client. Each side checks after a message by which they must have been handled.
  gnutls_handshake_set_hook_function(
      session_, server ? GNUTLS_HANDSHAKE_CLIENT_HELLO : GNUTLS_HANDSHAKE_FINISHED,
      GNUTLS_HOOK_POST, require_transport_parameters);
  // QUIC times the handshake.
  gnutls_handshake_set_timeout(session_, 0);

  connection_ = connection;
  // GnuTLS and ngtcp2 keep the addresses of reference_ and of this object, so the session must not
  // move once attached. The deleted copy operations ensure that.
  reference_ = {.get_conn =
                    [](ngtcp2_crypto_conn_ref* reference) {
                      return static_cast<TlsSession*>(reference->user_data)->connection_;
                    },
                .user_data = this};
  gnutls_session_set_ptr(session_, &reference_);
  ngtcp2_conn_set_tls_native_handle(connection, session_);
  return {};
}

// GnuTLS checks that the peer holds the key that it presents. Left to us is which key that is.
int TlsSession::check_peer(gnutls_session_t session) {
  auto& self = *static_cast<TlsSession*>(reference_of(session).user_data);
  self.peer_ = presented_key(session);
  // An empty peer_ also differs from an expected key, so an unusable key counts as a wrong peer
  // when one was expected. With no expected peer the flag stays false, and only the missing key
  // fails the handshake.
  self.met_wrong_peer_ = self.expected_peer_ && self.peer_ != self.expected_peer_;
  return self.peer_ && !self.met_wrong_peer_ ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
}

std::string TlsSession::alpn() const {
  gnutls_datum_t protocol;
  // Empty when no protocol was chosen. The datum points into the session's memory, so the name is
  // copied out.
  if (gnutls_alpn_get_selected_protocol(session_, &protocol) != 0) return {};
  return std::string(text_of({protocol.data, protocol.size}));
}

std::optional<TlsSession::ExportedKey> TlsSession::export_key(std::string_view label) const {
  ExportedKey key;
  // No context is passed, so the label alone tells one key from another. Both ends must use the
  // same label to get the same 32 bytes.
  if (gnutls_prf_rfc5705(session_, label.size(), label.data(), 0, nullptr, key.size(),
                         reinterpret_cast<char*>(key.data())) != 0) {
    return std::nullopt;
  }
  return key;
}

}  // namespace velmorak::p2p
