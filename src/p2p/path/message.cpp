/*
 * Turns path messages into bytes and back. The first byte picks the kind, and the rest is either a
 * nonce or a run of addresses up to the end of the input. Decoding is strict: an unknown kind, a
 * wrong length or one bad address yields nothing at all, not a partial message.
 */
#include "p2p/path/message.h"

#include <algorithm>

#include "base/overloaded.h"

namespace velmorak::p2p {

namespace {

enum Type : std::uint8_t { kPing = 1, kPong = 2, kCandidatesOffer = 3, kCandidatesAnswer = 4 };

Bytes encode_probe(Type type, const Nonce& nonce) {
  Bytes bytes{type};
  append(bytes, nonce);
  return bytes;
}

// Does not enforce `kMaxAddresses`. The caller has to keep to it, because the decoder refuses a
// longer list outright.
Bytes encode_candidates(const Candidates& candidates) {
  Bytes bytes{candidates.wants_answer ? kCandidatesOffer : kCandidatesAnswer};
  for (const SocketAddress& address : candidates.addresses) append_address(bytes, address);
  return bytes;
}

template <class Probe>
std::optional<PathMessage> decode_probe(ByteView body) {
  Probe probe;
  // The size must match exactly, which also keeps the copy below within the nonce.
  if (body.size() != probe.nonce.size()) return std::nullopt;
  std::ranges::copy(body, probe.nonce.begin());
  return probe;
}

std::optional<PathMessage> decode_candidates(ByteView body, bool wants_answer) {
  Candidates candidates{.wants_answer = wants_answer};
  // Each address taken shortens `body` by at least three bytes, so the loop ends. An empty body
  // gives a valid, empty list.
  while (!body.empty()) {
    const auto address = take_address(body);
    // The limit is tested only once another address has been read, so 16 pass and a 17th fails the
    // whole list.
    if (!address || candidates.addresses.size() == Candidates::kMaxAddresses) return std::nullopt;
    candidates.addresses.push_back(*address);
  }
  return candidates;
}

}  // namespace

Bytes encode_path_message(const PathMessage& message) {
  return std::visit(Overloaded{[](const Ping& ping) { return encode_probe(kPing, ping.nonce); },
                               [](const Pong& pong) { return encode_probe(kPong, pong.nonce); },
                               [](const Candidates& list) { return encode_candidates(list); }},
                    message);
}

std::optional<PathMessage> decode_path_message(ByteView bytes) {
  if (bytes.empty()) return std::nullopt;
  const ByteView body = bytes.subspan(1);
  switch (bytes[0]) {
    case kPing:
      return decode_probe<Ping>(body);
    case kPong:
      return decode_probe<Pong>(body);
    case kCandidatesOffer:
    case kCandidatesAnswer:
      return decode_candidates(body, bytes[0] == kCandidatesOffer);
    default:
      return std::nullopt;
  }
}

void append_address(Bytes& bytes, const SocketAddress& address) {
  bytes.push_back(static_cast<std::uint8_t>(address.ip.bytes().size()));
  append(bytes, address.ip.bytes());
  bytes.push_back(static_cast<std::uint8_t>(address.port >> 8));
  bytes.push_back(static_cast<std::uint8_t>(address.port));
}

std::optional<SocketAddress> take_address(ByteView& bytes) {
  // One byte of length, the IP and two of port must all be there before anything past the length
  // is read.
  if (bytes.empty() || bytes.size() < 1u + bytes[0] + 2u) return std::nullopt;
  const auto ip = IpAddress::from_bytes(bytes.subspan(1, bytes[0]));
  if (!ip) return std::nullopt;
  const ByteView port = bytes.subspan(1u + bytes[0]);
  bytes = port.subspan(2);
  return SocketAddress{ip->unmapped(), static_cast<std::uint16_t>(port[0] << 8 | port[1])};
}

}  // namespace velmorak::p2p
