#pragma once

#include <optional>
#include <string>

#include "host/session/host_shared.h"
#include "proto/message.h"

namespace velmorak::host {

// A pairing request that the pair gate has let through. However it ends, the gate hears of exactly
// one outcome: a request that is destroyed unfinished is neutral.
class PairRequest {
 public:
  // Draws the host's nonce, now that the viewer is bound to its own.
  PairRequest(HostShared& shared, const proto::EndpointId& viewer,
              const proto::Commitment& commitment);
  PairRequest(const PairRequest&) = delete;
  PairRequest& operator=(const PairRequest&) = delete;
  ~PairRequest() { finish(PairOutcome::Neutral); }

  [[nodiscard]] const proto::Nonce& host_nonce() const { return host_nonce_; }

  // The code that both sides show, if this is the nonce that the viewer committed to.
  [[nodiscard]] std::optional<std::string> open_commitment(const proto::Nonce& viewer_nonce) const;

  void finish(PairOutcome outcome);

 private:
  HostShared& shared_;
  const proto::EndpointId viewer_;
  const proto::Commitment commitment_;
  const proto::Nonce host_nonce_;
  bool finished_ = false;
};

}  // namespace velmorak::host
