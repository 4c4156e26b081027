#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/ip_address.h"

// What the two ends of a connection tell each other, beside QUIC, to find a way between them.
//
//   Ping, Pong    1 or 2 | nonce (8)
//   Candidates    3 with an answer wanted, 4 without | address...
//   address       length of the IP (4 or 16) | IP | port (2, big-endian)

namespace velmorak::p2p {

using Nonce = std::array<std::uint8_t, 8>;

struct Ping {
  Nonce nonce;

  bool operator==(const Ping&) const = default;
};

// Goes back to where the ping came from.
struct Pong {
  Nonce nonce;

  bool operator==(const Pong&) const = default;
};

// Where the sender believes that it can be reached.
struct Candidates {
  static constexpr std::size_t kMaxAddresses = 16;

  std::vector<SocketAddress> addresses;
  // The sender has no direct path, and asks to be probed and to get the receiver's candidates.
  bool wants_answer = false;

  bool operator==(const Candidates&) const = default;
};

using PathMessage = std::variant<Ping, Pong, Candidates>;

Bytes encode_path_message(const PathMessage& message);
std::optional<PathMessage> decode_path_message(ByteView bytes);

void append_address(Bytes& bytes, const SocketAddress& address);
// Takes the address off the front of `bytes`.
std::optional<SocketAddress> take_address(ByteView& bytes);

}  // namespace velmorak::p2p
