#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "base/result.h"
#include "proto/codec_error.h"
#include "proto/message.h"

//  0      1                5
//  +------+----------------+-----------
//  | type | payload length | payload...      little-endian
//  +------+----------------+-----------

namespace velmorak::proto {

inline constexpr std::size_t kFrameHeaderSize = 5;
inline constexpr std::size_t kMaxPayload = 16 * 1024 * 1024;

struct FrameHeader {
  std::uint8_t type;
  std::size_t payload_size;
};

// One whole frame.
[[nodiscard]] Result<Bytes, CodecError> encode_message(const Message& message);

// The one frame that fills `frame`.
[[nodiscard]] Result<Message, CodecError> decode_frame(ByteView frame);

// The two halves of `decode_frame`, for a reader that has yet to find where the frame ends.
[[nodiscard]] Result<FrameHeader, CodecError> decode_header(ByteView bytes,
                                                            std::size_t max_payload);
[[nodiscard]] Result<Message, CodecError> decode_message(std::uint8_t type, ByteView payload);

}  // namespace velmorak::proto
