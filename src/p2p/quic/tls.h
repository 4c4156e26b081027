#pragma once

#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "p2p/secret_key.h"

namespace velmorak::p2p {

// An endpoint's key as TLS presents it: a raw public key (RFC 7250) with no certificate around it.
// Copies share the credentials.
class TlsIdentity {
 public:
  static Result<TlsIdentity> create(const SecretKey& key);

  [[nodiscard]] gnutls_certificate_credentials_t credentials() const { return credentials_.get(); }

 private:
  TlsIdentity() = default;

  std::shared_ptr<gnutls_certificate_credentials_st> credentials_;
};

// The TLS 1.3 handshake of one connection, in which both sides prove their key. It has no session
// tickets, and so neither resumption nor 0-RTT.
class TlsSession {
 public:
  enum class Role { Client, Server };
  using ExportedKey = std::array<std::uint8_t, 32>;

  // With an `expected_peer`, any other key fails the handshake before we have shown ours.
  TlsSession(TlsIdentity identity, std::optional<proto::EndpointId> expected_peer);
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;
  ~TlsSession();

  Result<> attach(ngtcp2_conn* connection, Role role, std::span<const std::string> alpns);

  // Both are proven only once the handshake is complete.
  [[nodiscard]] const std::optional<proto::EndpointId>& peer() const { return peer_; }
  [[nodiscard]] std::string alpn() const;

  [[nodiscard]] bool met_wrong_peer() const { return met_wrong_peer_; }

  // A secret that only the two ends of this handshake can derive (RFC 8446, 7.5).
  [[nodiscard]] std::optional<ExportedKey> export_key(std::string_view label) const;

 private:
  static int check_peer(gnutls_session_t session);

  TlsIdentity identity_;
  std::optional<proto::EndpointId> expected_peer_;
  std::optional<proto::EndpointId> peer_;
  bool met_wrong_peer_ = false;
  ngtcp2_conn* connection_ = nullptr;
  ngtcp2_crypto_conn_ref reference_{};
  gnutls_session_t session_ = nullptr;
};

}  // namespace velmorak::p2p
