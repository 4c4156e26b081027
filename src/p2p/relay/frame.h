#pragma once

#include <array>
#include <deque>
#include <variant>
#include <vector>

#include "base/result.h"
#include "p2p/secret_key.h"

// What a relay and its clients say to each other; docs/relay.md tells the whole story. Each binary
// WebSocket message holds one or more frames:
//
//  0      1          3
//  +------+----------+--------
//  | type | length   | body...      big-endian
//  +------+----------+--------

namespace velmorak::p2p::relay {

inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::size_t kLargestPacket = 2048;
// With its WebSocket header, a message fits one TLS record.
inline constexpr std::size_t kLargestMessage = 16000;

// Known to the two ends of one TLS session and to nobody else.
using SessionBinding = std::array<std::uint8_t, 32>;

struct Challenge {
  std::uint8_t version = kProtocolVersion;
  std::array<std::uint8_t, 32> nonce{};
};

// The signature covers the session, so a relay cannot pass on another relay's challenge and then
// log in there with its client's answer.
struct Login {
  proto::EndpointId id;
  Signature signature{};

  static Login sign(const SecretKey& key, const Challenge& challenge,
                    const SessionBinding& session);
  [[nodiscard]] bool answers(const Challenge& challenge, const SessionBinding& session) const;
};

struct Welcome {};

struct Packet {
  // The receiver on the way to the relay, the sender on the way from it.
  proto::EndpointId peer;
  // 1 to kLargestPacket bytes, owned by someone else.
  ByteView payload;
};

struct Ping {};
struct Pong {};

// A frame's type is its place in this list, from 0.
using Frame = std::variant<Challenge, Login, Welcome, Packet, Ping, Pong>;

[[nodiscard]] Bytes encode(const Frame& frame);
void append_frame(Bytes& message, const Frame& frame);
[[nodiscard]] std::size_t encoded_size(const Frame& frame);

// The frames of one message, one at a time and without copies: a message of thousands of tiny
// frames then costs no more to read than one of a few packets. The packets point into `message`.
class FrameReader {
 public:
  explicit FrameReader(ByteView message) : rest_(message) {}

  // Fails for a frame that is not one; a message holds at least one.
  Result<Frame> next();
  [[nodiscard]] bool at_end() const { return rest_.empty(); }
  // Passes over the Pings that come next, which ask for no more than one Ping does.
  void skip_pings();

 private:
  ByteView rest_;
};

// Every frame of a message.
Result<std::vector<Frame>> parse_frames(ByteView message);

// The frames that wait for a connection, packed into as few messages as hold them.
class FrameQueue {
 public:
  void push(const Frame& frame);
  // The oldest message of a queue that is not empty.
  Bytes pop();

  [[nodiscard]] bool empty() const { return messages_.empty(); }
  [[nodiscard]] std::size_t bytes() const { return bytes_; }

 private:
  std::deque<Bytes> messages_;
  std::size_t bytes_ = 0;
};

}  // namespace velmorak::p2p::relay
