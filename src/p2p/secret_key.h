#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "proto/endpoint_addr.h"

namespace velmorak::p2p {

using Signature = std::array<std::uint8_t, 64>;

// The secret half of an endpoint's Ed25519 identity. Any 32 random bytes make one.
class SecretKey {
 public:
  using Seed = std::array<std::uint8_t, 32>;

  explicit SecretKey(const Seed& seed);

  [[nodiscard]] const Seed& seed() const { return seed_; }
  [[nodiscard]] const proto::EndpointId& id() const { return id_; }
  [[nodiscard]] Signature sign(ByteView message) const;

 private:
  Seed seed_;
  proto::EndpointId id_;
};

// Refuses any key that is not provable, whatever the signature.
[[nodiscard]] bool verify(const proto::EndpointId& signer, ByteView message,
                          const Signature& signature);

}  // namespace velmorak::p2p
