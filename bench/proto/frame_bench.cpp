#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "base/base64.h"
#include "proto/fragment.h"
#include "proto/frame.h"

namespace velmorak::proto {
namespace {

// An average frame of a 15 Mbit/s stream at 60 frames a second.
Bytes access_unit() {
  Bytes bytes(30'000);
  std::ranges::generate(bytes, std::mt19937(1));
  return bytes;
}

// Everything that the protocol does to a frame between the encoder and the viewer's output.
void encode_fragment_reassemble_decode(benchmark::State& state) {
  const Bytes data = access_unit();
  const Message frame = VideoFrame{.data = data};
  Reassembler reassembler;
  Result<Message, CodecError> received;
  std::uint32_t id = 0;
  for (auto _ : state) {
    const auto datagrams = fragment_message(*encode_message(frame), id++, 1100);
    for (const Bytes& datagram : *datagrams) {
      if (const auto complete = reassembler.push(datagram))
        received = decode_frame(complete->frame);
    }
  }
  if (received != frame) state.SkipWithError("the frame did not arrive whole");
  state.SetBytesProcessed(state.iterations() * std::ssize(data));
}
BENCHMARK(encode_fragment_reassemble_decode)->Unit(benchmark::kMicrosecond);

void base64_for_the_page(benchmark::State& state) {
  const Bytes data = access_unit();
  for (auto _ : state) benchmark::DoNotOptimize(to_base64(data));
  state.SetBytesProcessed(state.iterations() * std::ssize(data));
}
BENCHMARK(base64_for_the_page)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmorak::proto
