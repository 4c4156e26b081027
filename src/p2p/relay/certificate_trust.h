#pragma once

#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"
#include "base/task.h"

struct gnutls_session_int;

namespace velmorak::p2p::relay {

// In DER, the server's own certificate first.
using CertificateChain = std::vector<Bytes>;

// What the server showed in the session's handshake.
[[nodiscard]] CertificateChain peer_chain(gnutls_session_int* session);

// Succeeds when the chain is a TLS server's for `host`, a name or an IP address, and leads to an
// authority in `authority_pem` or to one that the system trusts.
Task<Result<>> verify_server(CertificateChain chain, std::string host, std::string authority_pem);

}  // namespace velmorak::p2p::relay
