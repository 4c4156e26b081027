/*
 * Tests reassembly from two sides, each reading the whole input afresh: arbitrary datagrams,
 * checked by counting bytes, and a real frame that is cut up, rotated and put together again.
 */
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz/require.h"
#include "proto/fragment.h"

using namespace velmorak;

namespace {

void arbitrary_datagrams_leave_only_their_own_bytes(FuzzedDataProvider input) {
  proto::Reassembler reassembler;
  std::size_t pushed = 0;
  std::size_t returned = 0;
  while (input.remaining_bytes() > 0) {
    const std::string datagram = input.ConsumeRandomLengthString();
    pushed += datagram.size();
    if (const auto complete = reassembler.push(bytes_of(datagram)))
      returned += complete->frame.size();
    // Buffered and returned bytes together must fit in what was pushed. The first comparison has
    // to come first, because the unsigned subtraction would wrap without it.
    REQUIRE(reassembler.buffered_bytes() <= pushed &&
            returned <= pushed - reassembler.buffered_bytes());
  }
}

void a_frame_survives_reordering(FuzzedDataProvider input) {
  const auto id = input.ConsumeIntegral<std::uint32_t>();
  const auto limit = input.ConsumeIntegral<std::uint8_t>();
  const auto first = input.ConsumeIntegral<std::uint8_t>();
  const Bytes frame = input.ConsumeRemainingBytes<std::uint8_t>();
  auto datagrams = proto::fragment_message(frame, id, limit);
  if (!datagrams) return;
  // With 5 datagrams and first = 7, delivery starts at 7 % 5 = 2 and runs 2, 3, 4, 0, 1.
  std::ranges::rotate(*datagrams, datagrams->begin() + first % std::ssize(*datagrams));

  proto::Reassembler reassembler;
  std::optional<proto::ReassembledFrame> complete;
  for (const Bytes& datagram : *datagrams) {
    // Checked before the push, so only the last datagram may complete the frame.
    REQUIRE(datagram.size() <= limit && !complete);
    complete = reassembler.push(datagram);
  }
  REQUIRE(complete == proto::ReassembledFrame{frame, id});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  arbitrary_datagrams_leave_only_their_own_bytes({data, size});
  a_frame_survives_reordering({data, size});
  return 0;
}
