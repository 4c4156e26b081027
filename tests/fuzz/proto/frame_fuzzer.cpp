#include "fuzz/require.h"
#include "proto/frame.h"

using namespace velmorak;

// A message has exactly one encoding, so whatever decodes must encode to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView input(data, size);
  if (const auto message = proto::decode_frame(input)) {
    REQUIRE(proto::encode_message(*message) == to_bytes(input));
  }

  // Once more without the length field, which few mutations get right.
  if (input.empty()) return 0;
  const ByteView payload = input.subspan(1);
  const auto message = proto::decode_message(input[0], payload);
  REQUIRE(!(message ? describe(*message) : describe(message.error())).contains('\n'));
  if (!message) return 0;
  const Bytes frame = proto::encode_message(*message).value();
  REQUIRE(frame[0] == input[0]);
  REQUIRE(text_of(frame).substr(proto::kFrameHeaderSize) == text_of(payload));
  return 0;
}
