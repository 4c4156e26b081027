/*
 * Builds GnuTLS certificate credentials and hands them to a shared handle, which frees them with
 * its last copy. Those of a server begin as a client's empty set and gain the chain and key only
 * after the dates of its certificate have passed, so that common mistakes each get a message of
 * their own.
 */
#include "p2p/relay/tls_credentials.h"

#include <ctime>

#include "p2p/relay/gnutls_handles.h"

namespace velmorak::p2p::relay {

Result<TlsCredentials> TlsCredentials::for_client() {
  gnutls_certificate_credentials_t raw = nullptr;
  if (const int status = gnutls_certificate_allocate_credentials(&raw); status < 0) {
    return fail("{}", gnutls_strerror(status));
  }
  TlsCredentials credentials;
  credentials.handle_.reset(raw, gnutls_certificate_free_credentials);
  return credentials;
}

Result<TlsCredentials> TlsCredentials::for_server(std::string_view chain_pem,
                                                  std::string_view key_pem) {
  // Parsed here for its dates alone; GnuTLS reads the chain again from the text below.
  const X509Certificate own = import_certificate(bytes_of(chain_pem), GNUTLS_X509_FMT_PEM);
  if (!own) return fail("the certificate is not in PEM format");
  const std::time_t now = std::time(nullptr);
  // Both limits are inclusive: a certificate that expires at second 1000 passes at 1000 and fails
  // at 1001.
  if (gnutls_x509_crt_get_expiration_time(own.get()) < now) {
    return fail("the certificate has expired");
  }
  if (gnutls_x509_crt_get_activation_time(own.get()) > now) {
    return fail("the certificate is not valid yet");
  }

  ASSIGN_OR_RETURN(TlsCredentials credentials, for_client());
  const gnutls_datum_t chain = datum_of(bytes_of(chain_pem));
  const gnutls_datum_t key = datum_of(bytes_of(key_pem));
  const int status =
      gnutls_certificate_set_x509_key_mem(credentials.get(), &chain, &key, GNUTLS_X509_FMT_PEM);
  if (status == GNUTLS_E_CERTIFICATE_KEY_MISMATCH) {
    return fail("the key does not belong to the certificate");
  }
  if (status < 0) {
    return fail("the key is not an unencrypted key in PEM format, or the chain is damaged: {}",
                gnutls_strerror(status));
  }
  return credentials;
}

}  // namespace velmorak::p2p::relay
