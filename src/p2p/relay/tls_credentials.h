#pragma once

#include <memory>
#include <string_view>

#include "base/result.h"

struct gnutls_certificate_credentials_st;

namespace velmorak::p2p::relay {

// What one side shows in a TLS handshake. Copies share it.
class TlsCredentials {
 public:
  // A client shows nothing: it proves its key afterwards.
  static Result<TlsCredentials> for_client();
  // The chain starts with the server's own certificate, which must be valid now and match the key.
  static Result<TlsCredentials> for_server(std::string_view chain_pem, std::string_view key_pem);

  [[nodiscard]] gnutls_certificate_credentials_st* get() const { return handle_.get(); }

 private:
  TlsCredentials() = default;

  std::shared_ptr<gnutls_certificate_credentials_st> handle_;
};

}  // namespace velmorak::p2p::relay
