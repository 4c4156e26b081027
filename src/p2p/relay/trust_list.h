#pragma once

#include <functional>

#include "p2p/relay/certificate_trust.h"
#include "p2p/relay/gnutls_handles.h"

// The two ways in which `verify_server` finds a chain's authority. Neither looks at the host name.

namespace velmorak::p2p::relay {

// `add_authorities` fills the list, and returns their number or a GnuTLS error.
Result<> verify_with_list(const CertificateChain& chain,
                          const std::function<int(gnutls_x509_trust_list_t)>& add_authorities);

Task<Result<>> verify_with_system(CertificateChain chain);

}  // namespace velmorak::p2p::relay
