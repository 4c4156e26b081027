// Whatever a peer says inside packets that it has properly encrypted, in either role and at any
// step. It may end its own connection, and nothing else.
//
// The input is the number of a packet, the place in it (2 bytes), and the bytes to put there.

#include <algorithm>

#include "p2p/session_pair.h"
#include "p2p/tampering.h"

namespace velmorak::p2p {
namespace {

const TlsIdentity kServer = TlsIdentity::create(test::test_key(1)).value();
const TlsIdentity kClient = TlsIdentity::create(test::test_key(2)).value();

void use(QuicSession& session) {
  if (!session.established()) return;
  Streams& streams = session.streams();
  for (const auto id : {streams.accept(), streams.open()}) {
    if (!id) continue;
    streams.read(*id, 100);
    if (streams.write(*id, Bytes(300))) streams.finish(*id);
  }
  if (session.max_datagram_size() >= 1000u) session.outgoing_datagrams().push(Bytes(1000));
}

void run(int victim, std::size_t place, ByteView bytes) {
  const test::Tampering tampering([&](std::span<std::uint8_t> frames) {
    if (victim-- != 0) return;
    frames = frames.subspan(place % frames.size());
    // A packet that is replaced from its start ends in padding.
    if (place == 0) std::ranges::fill(frames, 0);
    std::ranges::copy(bytes.first(std::min(bytes.size(), frames.size())), frames.begin());
  });
  test::SessionPair pair(kServer, kClient, test::test_key(1).id());
  for (int round = 0; round < 4; ++round) {
    pair.run_for(500ms);
    use(*pair.server);
    use(*pair.client);
  }
  for (QuicSession* session : {pair.server.get(), pair.client.get()}) session->close(0, pair.now);
}

}  // namespace
}  // namespace velmorak::p2p

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 3) velmorak::p2p::run(data[0] % 16, data[1] << 8 | data[2], {data + 3, size - 3});
  return 0;
}
