/*
 * Pushes one byte stream through two parsers with the same limit, once whole and once in chunks,
 * and demands the same messages or the same error. The first input byte only sets the chunk size.
 */
#include <algorithm>

#include "fuzz/require.h"
#include "proto/parser.h"

using namespace velmorak;

// Where a stream is cut changes neither its messages nor its error.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kLimit = 512;
  if (size == 0) return 0;
  // Gives 1 to 256, so no chunk is empty and the loop advances.
  const std::size_t step = data[0] + 1U;
  ByteView stream(data + 1, size - 1);
  const auto at_once = proto::FrameParser(kLimit).push(stream);

  proto::FrameParser parser(kLimit);
  std::vector<proto::Message> messages;
  while (!stream.empty()) {
    const ByteView chunk = stream.first(std::min(step, stream.size()));
    stream = stream.subspan(chunk.size());
    const auto more = parser.push(chunk);
    if (!more) {
      REQUIRE(more == at_once && parser.push({}) == at_once);
      return 0;
    }
    messages.insert(messages.end(), more->begin(), more->end());
  }
  REQUIRE(at_once == messages);
  return 0;
}
