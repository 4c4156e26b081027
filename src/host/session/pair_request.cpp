#include "host/session/pair_request.h"

#include <utility>

#include "os/random.h"
#include "proto/pairing_code.h"

namespace velmorak::host {

PairRequest::PairRequest(HostShared& shared, const proto::EndpointId& viewer,
                         const proto::Commitment& commitment)
    : shared_(shared),
      viewer_(viewer),
      commitment_(commitment),
      host_nonce_(os::random_bytes_32()) {}

std::optional<std::string> PairRequest::open_commitment(const proto::Nonce& viewer_nonce) const {
  if (proto::pair_commitment(viewer_, viewer_nonce) != commitment_) return std::nullopt;
  return proto::pair_code(viewer_, shared_.endpoint_id(), viewer_nonce, host_nonce_);
}

void PairRequest::finish(PairOutcome outcome) {
  if (!std::exchange(finished_, true)) shared_.record_pair_outcome(outcome);
}

}  // namespace velmorak::host
