#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/clock.h"

namespace velmorak::proto {

enum class TokenCheck { Accepted, Rejected, RateLimited };

[[nodiscard]] std::string_view describe(TokenCheck check);

// The one-time secret in the pairing link, with the count of wrong tries that stops guessing.
// Not thread-safe: HostShared calls it under its lock.
class PairingToken {
 public:
  static constexpr std::chrono::seconds kLifetime{180};

  // Replaces the token.
  std::string issue(Instant now, const std::array<std::uint8_t, 16>& random);
  [[nodiscard]] std::optional<std::string> current(Instant now) const;
  void revoke();

  // Uses the token up when it is the one presented. `peer` is whatever identifies who is asking.
  [[nodiscard]] TokenCheck check(std::string_view presented, ByteView peer, Instant now);

 private:
  std::optional<std::string> token_;
  Instant expires_;
  std::map<Bytes, unsigned> failures_;
};

}  // namespace velmorak::proto
