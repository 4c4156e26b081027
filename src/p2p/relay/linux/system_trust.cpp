/*
 * Verifies a chain against a GnuTLS trust list that the callback fills from the system's store.
 */
#include "p2p/relay/trust_list.h"

namespace velmorak::p2p::relay {

Task<Result<>> verify_with_system(CertificateChain chain) {
  co_return verify_with_list(chain, [](gnutls_x509_trust_list_t list) {
    return gnutls_x509_trust_list_add_system_trust(list, 0, 0);
  });
}

}  // namespace velmorak::p2p::relay
