// Whatever a stranger sends to the endpoint's port, at a new connection or at a running one.

#include "fuzz/require.h"
#include "p2p/path/cipher.h"
#include "p2p/session_pair.h"

namespace velmorak::p2p {
namespace {

const TlsIdentity kServer = TlsIdentity::create(test::test_key(1)).value();
const TlsIdentity kClient = TlsIdentity::create(test::test_key(2)).value();
const std::string kAlpn = test::kTestAlpn;
constexpr Instant kNow{1h};

void as_first_packet(ByteView packet) {
  static const Doorkeeper doorkeeper;
  const auto first = doorkeeper.read(SocketAddress{}, packet, kNow);
  if (!first) return;
  // A packet without a tag passes, because value_or puts the expected tag in its place. A tag that
  // is found must match the id that the doorkeeper read.
  REQUIRE(destination_tag(packet).value_or(tag_of(first->destination_id)) ==
          tag_of(first->destination_id));
  // Both answers go to an address that nobody has confirmed yet, so each must be shorter than the
  // packet that caused it.
  for (const auto& answer : {doorkeeper.retry(*first, kNow), Doorkeeper::refusal(*first)}) {
    REQUIRE(!answer || answer->size() < packet.size());
  }
  if (first->token == FirstPacket::Token::Invalid) return;

  const auto session = QuicSession::accept(kServer, {}, {&kAlpn, 1}, *first, kNow).value();
  session->receive(packet, kNow);
  PacketBuffer buffer;
  std::size_t answered = 0;
  while (const std::size_t size = session->write(buffer, kNow).size()) answered += size;
  // Until the client's address is validated, QUIC lets a server send at most three times what it
  // has received: 1200 bytes in allow 3600 out. The loop above drains the session first, so that
  // the sum is complete.
  REQUIRE(answered <= 3 * packet.size() && !session->established());
}

// The fuzzer would not find a well-formed first packet by itself.
void as_changes_to_a_first_packet(ByteView changes) {
  static const Bytes genuine = [] {
    PacketBuffer buffer;
    return to_bytes(QuicSession::dial(kClient, {}, {}, kAlpn, kNow).value()->write(buffer, kNow));
  }();
  Bytes packet = genuine;
  // The input is an XOR mask: a zero byte keeps the genuine one, and so does everything past the
  // end of a short input.
  for (std::size_t i = 0; i < std::min(changes.size(), packet.size()); ++i) packet[i] ^= changes[i];
  as_first_packet(packet);
}

void at_a_running_connection(ByteView input) {
  // The pair is static, so one connection meets the inputs of the whole process in turn, and a
  // failure may depend on earlier inputs as well as on the saved one.
  static test::SessionPair pair(kServer, kClient, test::test_key(1).id());
  pair.run_for(100ms);
  REQUIRE(pair.client->established());
  for (QuicSession* session : {pair.server.get(), pair.client.get()}) {
    session->receive(input, pair.now);
    // Anybody on the path can read a connection's id.
    Bytes addressed = to_bytes(input.first(1));
    append(addressed, {connection_id(session->tag()).data, kConnectionIdSize});
    append(addressed, input.subspan(1));
    session->receive(addressed, pair.now);
    // Neither form of the input is encrypted with the connection's keys, so the session has to
    // drop it and carry on.
    REQUIRE(!session->ending());
  }
  REQUIRE(!PathCipher({1}, {2}).open(input));
}

}  // namespace
}  // namespace velmorak::p2p

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorak::p2p;
  if (!destination_tag({data, size})) return 0;
  as_first_packet({data, size});
  as_changes_to_a_first_packet({data, size});
  at_a_running_connection({data, size});
  return 0;
}
