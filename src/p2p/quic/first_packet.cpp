/*
 * Handles the opening packet of a QUIC connection before any connection exists. Reading parses it
 * and judges its token, if it has one. The caller may then answer with a retry, whose token comes
 * back in the peer's next first packet and is checked there, or with a refusal. Making and
 * checking a token must use the same secret and the same address bytes.
 */
#include "p2p/quic/first_packet.h"

#include <ngtcp2/ngtcp2_crypto.h>

#include <algorithm>
#include <cstring>

#include "p2p/random.h"

namespace velmorak::p2p {

namespace {

constexpr Duration kTokenLifetime = 10s;

// The bytes that tie a token to an address. They never reach a socket.
ngtcp2_sockaddr_union token_address(const SocketAddress& address) {
  ngtcp2_sockaddr_union tied;
  // The token covers the whole union, so the bytes that are not set below must be equal each time,
  // or a genuine token would fail.
  std::memset(&tied, 0, sizeof tied);
  // The IPv6 layout serves both families. An IPv4 address fills the first four bytes of the field
  // and leaves the rest zero, and the family tells the two apart.
  tied.in6.sin6_family = address.ip.is_v4() ? NGTCP2_AF_INET : NGTCP2_AF_INET6;
  tied.in6.sin6_port = address.port;
  std::memcpy(&tied.in6.sin6_addr, address.ip.bytes().data(), address.ip.bytes().size());
  return tied;
}

std::optional<Bytes> written(const PacketBuffer& packet, ngtcp2_ssize size) {
  // The ngtcp2 writers return a negative number for an error and 0 when the packet does not fit.
  if (size <= 0) return std::nullopt;
  return Bytes(packet.begin(), packet.begin() + size);
}

}  // namespace

// The secret is new for each object, so a token from another one does not verify.
Doorkeeper::Doorkeeper() { fill_random(secret_); }

std::optional<FirstPacket> Doorkeeper::read(const TransportAddress& source, ByteView packet,
                                            Instant now) const {
  ngtcp2_pkt_hd header;
  if (ngtcp2_accept(&header, packet.data(), packet.size()) != 0 ||
      header.version != NGTCP2_PROTO_VER_V1) {
    return std::nullopt;
  }
  FirstPacket first{.source = source,
                    .bytes = to_bytes(packet),
                    .destination_id = header.dcid,
                    .source_id = header.scid,
                    .original_id = header.dcid};
  if (header.tokenlen == 0) return first;

  // A token counts as invalid until proven otherwise. One that arrives through a relay stays so,
  // as there is no socket address to check it against.
  first.token = FirstPacket::Token::Invalid;
  first.token_bytes.assign(header.token, header.token + header.tokenlen);
  if (const auto* address = std::get_if<SocketAddress>(&source)) {
    const auto tied = token_address(*address);
    // Success also replaces `original_id` with the id sealed in the token. The check covers the
    // address, the token's age and the id that the retry told the peer to use.
    if (ngtcp2_crypto_verify_retry_token(&first.original_id, header.token, header.tokenlen,
                                         secret_.data(), secret_.size(), header.version, &tied.sa,
                                         sizeof tied, &header.dcid, to_ngtcp2(kTokenLifetime),
                                         to_ngtcp2(now)) == 0) {
      first.token = FirstPacket::Token::Valid;
    }
  }
  return first;
}

std::optional<Bytes> Doorkeeper::retry(const FirstPacket& first, Instant now) const {
  const auto* address = std::get_if<SocketAddress>(&first.source);
  // A packet that already carries a token gets no second retry, whether the token is valid or not,
  // so the exchange cannot loop.
  if (!address || first.token != FirstPacket::Token::None) return std::nullopt;

  const auto tied = token_address(*address);
  // The peer must address its next packet to this id. It goes into both the token and the retry
  // packet, and the two must agree.
  const ngtcp2_cid next_id = connection_id(random_value<ConnectionTag>());
  std::array<std::uint8_t, NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN> token;
  const ngtcp2_ssize token_size = ngtcp2_crypto_generate_retry_token(
      token.data(), secret_.data(), secret_.size(), NGTCP2_PROTO_VER_V1, &tied.sa, sizeof tied,
      &next_id, &first.destination_id, to_ngtcp2(now));
  if (token_size < 0) return std::nullopt;

  PacketBuffer packet;
  return written(packet,
                 ngtcp2_crypto_write_retry(packet.data(), packet.size(), NGTCP2_PROTO_VER_V1,
                                           &first.source_id, &next_id, &first.destination_id,
                                           token.data(), static_cast<std::size_t>(token_size)));
}

// The ids trade places, since the peer's source id is where the answer goes. The keys of this
// packet derive from the destination id that the peer has just used, so `original_id` would be
// wrong here after a retry.
std::optional<Bytes> Doorkeeper::refusal(const FirstPacket& first) {
  const std::uint64_t code =
      first.token == FirstPacket::Token::Invalid ? NGTCP2_INVALID_TOKEN : NGTCP2_CONNECTION_REFUSED;
  PacketBuffer packet;
  return written(packet, ngtcp2_crypto_write_connection_close(
                             packet.data(), packet.size(), NGTCP2_PROTO_VER_V1, &first.source_id,
                             &first.destination_id, code, nullptr, 0));
}

}  // namespace velmorak::p2p
