/*
 * Builds connection ids that begin with a tag, and recovers that tag from an id or a received
 * packet.
 */
#include "p2p/quic/packet.h"

#include <algorithm>

namespace velmorak::p2p {

ngtcp2_cid connection_id(const ConnectionTag& tag, std::uint16_t sequence) {
  ngtcp2_cid id{.datalen = kConnectionIdSize};
  std::ranges::copy(tag, id.data);
  // High byte first: sequence 0x0102 puts 0x01 in byte 8 and 0x02 in byte 9.
  id.data[tag.size()] = static_cast<std::uint8_t>(sequence >> 8);
  id.data[tag.size() + 1] = static_cast<std::uint8_t>(sequence);
  return id;
}

ConnectionTag tag_of(const ngtcp2_cid& id) {
  ConnectionTag tag{};
  std::copy_n(id.data, std::min(id.datalen, tag.size()), tag.begin());
  return tag;
}

std::optional<ConnectionTag> destination_tag(ByteView packet) {
  ConnectionTag tag;
  ngtcp2_version_cid ids;
  // With an id shorter than a tag, the copy below would read past its end.
  if (packet.empty() ||
      ngtcp2_pkt_decode_version_cid(&ids, packet.data(), packet.size(), tag.size()) != 0 ||
      ids.dcidlen < tag.size()) {
    return std::nullopt;
  }
  std::copy_n(ids.dcid, tag.size(), tag.begin());
  return tag;
}

}  // namespace velmorak::p2p
