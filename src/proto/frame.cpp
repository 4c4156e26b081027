#include "proto/frame.h"

#include <algorithm>
#include <utility>

#include "proto/payload_reader.h"
#include "proto/payload_writer.h"

namespace velmorak::proto {
namespace {

using Kind = CodecError::Kind;

std::unexpected<CodecError> refuse(Kind kind, std::uint64_t number = 0) {
  return std::unexpected(CodecError{kind, number});
}

// The two reserved types pass, and are only refused with their payload.
bool is_valid_type(std::uint8_t type) {
  return (type >= 1 && type <= 21) || (type >= 32 && type <= 39);
}

template <class T>
Result<Message, CodecError> decode_as(ByteView payload) {
  T message{};
  PayloadReader reader(payload);
  schema::fields(reader, message);
  RETURN_IF_ERROR(reader.finish());
  return Message(std::move(message));
}

constexpr auto kDecoders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array{&decode_as<std::variant_alternative_t<I, Message>>...};
}
(std::make_index_sequence<std::variant_size_v<Message>>());

}  // namespace

Result<Bytes, CodecError> encode_message(const Message& message) {
  // The payload is written behind room for the header, so that a video frame is copied only once.
  Bytes frame(kFrameHeaderSize);
  PayloadWriter writer(frame);
  std::visit([&](const auto& alternative) { schema::fields(writer, alternative); }, message);
  if (writer.error()) return std::unexpected(*writer.error());

  const std::size_t size = frame.size() - kFrameHeaderSize;
  if (size > kMaxPayload) return refuse(Kind::PayloadTooLarge, size);
  frame[0] = schema::kTypes[message.index()].byte;
  for (std::size_t i = 0; i < 4; ++i) frame[1 + i] = static_cast<std::uint8_t>(size >> 8 * i);
  return frame;
}

Result<Message, CodecError> decode_frame(ByteView frame) {
  ASSIGN_OR_RETURN(const FrameHeader header, decode_header(frame, kMaxPayload));
  const ByteView payload = frame.subspan(kFrameHeaderSize);
  if (payload.size() < header.payload_size) return refuse(Kind::Truncated);
  if (payload.size() > header.payload_size) {
    return refuse(Kind::TrailingBytes, payload.size() - header.payload_size);
  }
  return decode_message(header.type, payload);
}

Result<FrameHeader, CodecError> decode_header(ByteView bytes, std::size_t max_payload) {
  if (bytes.size() < kFrameHeaderSize) return refuse(Kind::Truncated);
  const std::uint8_t type = bytes[0];
  if (!is_valid_type(type)) return refuse(Kind::UnknownType, type);
  std::size_t size = 0;
  for (std::size_t i = 0; i < 4; ++i) size |= std::size_t{bytes[1 + i]} << 8 * i;
  if (size > std::min(max_payload, kMaxPayload)) return refuse(Kind::PayloadTooLarge, size);
  return FrameHeader{type, size};
}

Result<Message, CodecError> decode_message(std::uint8_t type, ByteView payload) {
  const auto found = std::ranges::find(schema::kTypes, type, &schema::MessageType::byte);
  if (found == schema::kTypes.end()) return refuse(Kind::UnknownType, type);
  return kDecoders[found - schema::kTypes.begin()](payload);
}

}  // namespace velmorak::proto
