#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

#include "p2p/path/message.h"
#include "p2p/quic/packet.h"

namespace velmorak::p2p {

// Puts path messages into packets that only the connection's peer can read or make, and takes each
// such packet once. Every QUIC packet has a bit set in its first byte, so the two never mix.
//
//  0     1                9           17
//  +-----+----------------+-----------+---------------------------
//  |  0  | receiver's tag | counter   | ChaCha20-Poly1305(message)
//  +-----+----------------+-----------+---------------------------
class PathCipher {
 public:
  using Key = std::array<std::uint8_t, 32>;

  PathCipher(const Key& send_key, const Key& receive_key)
      : send_key_(send_key), receive_key_(receive_key) {}

  static bool is_path_packet(ByteView packet) { return !packet.empty() && packet[0] == 0; }

  Bytes seal(const ConnectionTag& receiver, const PathMessage& message);
  std::optional<PathMessage> open(ByteView packet);

 private:
  bool is_first_sight(std::uint64_t counter);

  Key send_key_;
  Key receive_key_;
  std::uint64_t sent_ = 0;
  std::uint64_t highest_received_ = 0;
  // Bit n stands for the counter n below the highest.
  std::bitset<256> received_;
};

}  // namespace velmorak::p2p
