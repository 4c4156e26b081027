#pragma once

#include <string>

#include "proto/endpoint_addr.h"
#include "proto/message.h"

// Pairing by request ends with the user comparing a code on both screens. The viewer commits to its
// nonce before it sees the host's, so neither side, nor anyone between them, can steer that code.

namespace velmorak::proto {

[[nodiscard]] Commitment pair_commitment(const EndpointId& viewer, const Nonce& viewer_nonce);

// Six decimal digits.
[[nodiscard]] std::string pair_code(const EndpointId& viewer, const EndpointId& host,
                                    const Nonce& viewer_nonce, const Nonce& host_nonce);

}  // namespace velmorak::proto
