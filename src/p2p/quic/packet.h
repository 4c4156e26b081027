#pragma once

#include <ngtcp2/ngtcp2.h>

#include <array>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/clock.h"

namespace velmorak::p2p {

// The size that every path must carry. QUIC cannot see the path change underneath it, so it never
// looks for a larger one.
inline constexpr std::size_t kMaxPacketSize = 1200;
using PacketBuffer = std::array<std::uint8_t, kMaxPacketSize>;

// All connection ids of one connection start with the same random tag, by which a packet finds its
// connection whatever way it came.
//
//  0       8          10
//  +-------+----------+
//  | tag   | sequence |
//  +-------+----------+
using ConnectionTag = std::array<std::uint8_t, 8>;
inline constexpr std::size_t kConnectionIdSize = 10;

ngtcp2_cid connection_id(const ConnectionTag& tag, std::uint16_t sequence = 0);
ConnectionTag tag_of(const ngtcp2_cid& id);

// The tag that a packet is addressed to, unless it is junk.
std::optional<ConnectionTag> destination_tag(ByteView packet);

inline ngtcp2_duration to_ngtcp2(Duration duration) {
  return static_cast<ngtcp2_duration>(std::chrono::nanoseconds(duration).count());
}
inline ngtcp2_tstamp to_ngtcp2(Instant time) { return to_ngtcp2(time.time_since_epoch()); }

}  // namespace velmorak::p2p
