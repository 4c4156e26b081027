#include <algorithm>
#include <cstdlib>

#include "p2p/relay/frame.h"

// Whatever parses has exactly one encoding, and leaves a queue in messages that a peer accepts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorak;
  using namespace velmorak::p2p::relay;

  const ByteView input(data, size);
  const auto frames = parse_frames(input);
  if (!frames) return 0;
  if (const auto* login = std::get_if<Login>(&frames->front())) (void)login->answers({}, {});

  FrameQueue queue;
  for (const Frame& frame : *frames) queue.push(frame);
  Bytes joined;
  while (!queue.empty()) {
    const Bytes message = queue.pop();
    if (message.size() > kLargestMessage || !parse_frames(message)) std::abort();
    append(joined, message);
  }
  if (queue.bytes() != 0 || !std::ranges::equal(joined, input)) std::abort();
  return 0;
}
