/*
 * Turns relay frames into bytes and back. For sending, body_of() views a frame's fields,
 * append_frame() writes header and body, and FrameQueue packs the results into messages. For
 * receiving, FrameReader cuts a message apart by the lengths in its headers, and parse_body()
 * accepts a body only if its size suits its type. Login signs and verifies the same signed_text(),
 * so both ends must build it from equal values.
 */
#include "p2p/relay/frame.h"

#include <algorithm>

#include "base/overloaded.h"

namespace velmorak::p2p::relay {
namespace {

// One byte of type and two of length. The largest frame is therefore a packet of 3 + 32 + 2048 =
// 2083 bytes.
constexpr std::size_t kHeaderSize = 3;
constexpr std::size_t kIdSize = sizeof(proto::EndpointId::bytes);

// Keeps the signature from meaning anything where else the key signs.
constexpr std::string_view kLoginContext = "velmorak relay login";

// The context is constant and the parts after it have fixed sizes, 1, 32 and 32 bytes, so they
// need no separators. Changing the order or a size invalidates the signatures of peers that still
// use the old form.
Bytes signed_text(const Challenge& challenge, const SessionBinding& session) {
  Bytes text = to_bytes(bytes_of(kLoginContext));
  text.push_back(challenge.version);
  append(text, challenge.nonce);
  append(text, session);
  return text;
}

// Every body is at most two runs of bytes.
using Body = std::pair<ByteView, ByteView>;

// The views point into `frame`, which must outlive them. The last case serves the frames without a
// body; a new type that has one needs its own case, or it would be sent empty.
Body body_of(const Frame& frame) {
  return std::visit(
      Overloaded{[](const Challenge& f) { return Body(ByteView(&f.version, 1), f.nonce); },
                 [](const Login& f) { return Body(f.id.bytes, f.signature); },
                 [](const Packet& f) { return Body(f.peer.bytes, f.payload); },
                 [](const auto&) { return Body(); }},
      frame);
}

std::size_t size_of(const Body& body) { return body.first.size() + body.second.size(); }

// The number follows from the order in Frame: Challenge is 0, Packet is 3, Pong is 5. Reordering
// that list changes the wire format.
template <class T>
constexpr std::size_t kType = Frame(T{}).index();

// `bytes` must hold at least kSize bytes; parse_body() checks the size before each call.
template <std::size_t kSize>
std::array<std::uint8_t, kSize> first(ByteView bytes) {
  std::array<std::uint8_t, kSize> result;
  std::ranges::copy(bytes.first(kSize), result.begin());
  return result;
}

std::optional<Frame> parse_body(std::uint8_t type, ByteView body) {
  const std::size_t size = body.size();
  // From 33 to 2080 bytes: an id and a payload of at least one byte. The payload is a view into
  // the message, not a copy.
  if (type == kType<Packet> && size > kIdSize && size <= kIdSize + kLargestPacket) {
    return Packet{{first<kIdSize>(body)}, body.subspan(kIdSize)};
  }
  if (type == kType<Challenge> && size == 1 + sizeof(Challenge::nonce)) {
    return Challenge{body[0], first<sizeof(Challenge::nonce)>(body.subspan(1))};
  }
  if (type == kType<Login> && size == kIdSize + sizeof(Signature)) {
    return Login{{first<kIdSize>(body)}, first<sizeof(Signature)>(body.subspan(kIdSize))};
  }
  if (type == kType<Welcome> && size == 0) return Welcome{};
  if (type == kType<Ping> && size == 0) return Ping{};
  if (type == kType<Pong> && size == 0) return Pong{};
  return std::nullopt;
}

}  // namespace

Login Login::sign(const SecretKey& key, const Challenge& challenge, const SessionBinding& session) {
  return {key.id(), key.sign(signed_text(challenge, session))};
}

// Checks the signature against the id in the Login itself, so success shows that the sender holds
// the key of the id it claims.
bool Login::answers(const Challenge& challenge, const SessionBinding& session) const {
  return verify(id, signed_text(challenge, session), signature);
}

// The length goes high byte first: a packet with 300 bytes of payload has a body of 332, written
// as 1 and 76. Callers must keep a payload within 1 to kLargestPacket bytes, because parse_body()
// refuses any other.
void append_frame(Bytes& message, const Frame& frame) {
  const Body body = body_of(frame);
  message.push_back(static_cast<std::uint8_t>(frame.index()));
  message.push_back(static_cast<std::uint8_t>(size_of(body) >> 8));
  message.push_back(static_cast<std::uint8_t>(size_of(body)));
  append(message, body.first);
  append(message, body.second);
}

std::size_t encoded_size(const Frame& frame) { return kHeaderSize + size_of(body_of(frame)); }

Bytes encode(const Frame& frame) {
  Bytes message;
  message.reserve(encoded_size(frame));
  append_frame(message, frame);
  return message;
}

Result<Frame> FrameReader::next() {
  if (rest_.size() < kHeaderSize) return fail("truncated frame");
  const std::size_t size = rest_[1] << 8 | rest_[2];
  // The length comes from the sender, so it is compared with what is left before the body is cut
  // out.
  if (rest_.size() < kHeaderSize + size) return fail("truncated frame");
  const auto frame = parse_body(rest_[0], rest_.subspan(kHeaderSize, size));
  if (!frame) return fail("invalid frame of type {} and {} bytes", rest_[0], size);
  // Moves on only after success. A failed call leaves the reader at the same frame, and calling
  // again fails again.
  rest_ = rest_.subspan(kHeaderSize + size);
  return *frame;
}

void FrameReader::skip_pings() {
  constexpr std::array<std::uint8_t, kHeaderSize> kPing = {kType<Ping>, 0, 0};
  // A Ping's header is the whole frame. One that claims a body does not match and is left for
  // next() to refuse.
  while (rest_.size() >= kHeaderSize && std::ranges::equal(rest_.first(kHeaderSize), kPing)) {
    rest_ = rest_.subspan(kHeaderSize);
  }
}

Result<std::vector<Frame>> parse_frames(ByteView message) {
  std::vector<Frame> frames;
  FrameReader reader(message);
  // The body runs at least once, so an empty message fails as truncated instead of giving an empty
  // list.
  do {
    ASSIGN_OR_RETURN(const Frame frame, reader.next());
    frames.push_back(frame);
  } while (!reader.at_end());
  return frames;
}

void FrameQueue::push(const Frame& frame) {
  const std::size_t size = encoded_size(frame);
  // A frame is never split between messages. With 13917 bytes in the last one, a frame of 2083
  // still fits, making exactly 16000; one byte more starts a new message.
  if (empty() || messages_.back().size() + size > kLargestMessage) {
    // Only a busy connection is worth a whole message's memory from the start.
    const std::size_t expected = empty() ? size : kLargestMessage;
    messages_.emplace_back().reserve(expected);
  }
  append_frame(messages_.back(), frame);
  bytes_ += size;
}

Bytes FrameQueue::pop() {
  Bytes message = std::move(messages_.front());
  messages_.pop_front();
  // `message` has the bytes by now, so its size is the right one to subtract. That keeps bytes_
  // equal to the sum of the queued messages, headers included.
  bytes_ -= message.size();
  return message;
}

}  // namespace velmorak::p2p::relay
