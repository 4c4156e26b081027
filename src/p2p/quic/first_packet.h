#pragma once

#include <array>
#include <optional>

#include "p2p/connection.h"
#include "p2p/quic/packet.h"

namespace velmorak::p2p {

// The packet with which a stranger asks for a connection.
struct FirstPacket {
  enum class Token { None, Valid, Invalid };

  TransportAddress source;
  Bytes bytes;
  ngtcp2_cid destination_id;
  ngtcp2_cid source_id;
  // The destination id of the peer's very first packet, which a retry has replaced.
  ngtcp2_cid original_id;
  Token token = Token::None;
  Bytes token_bytes;
};

// Reads first packets and answers them without keeping anything. What must be remembered across a
// retry travels in the token, sealed with a secret that never leaves this object.
class Doorkeeper {
 public:
  Doorkeeper();

  // Nothing for a packet that cannot start a connection.
  [[nodiscard]] std::optional<FirstPacket> read(const TransportAddress& source, ByteView packet,
                                                Instant now) const;

  // Only a direct source can be asked to come again, and only once.
  [[nodiscard]] std::optional<Bytes> retry(const FirstPacket& first, Instant now) const;
  [[nodiscard]] static std::optional<Bytes> refusal(const FirstPacket& first);

 private:
  std::array<std::uint8_t, 32> secret_;
};

}  // namespace velmorak::p2p
