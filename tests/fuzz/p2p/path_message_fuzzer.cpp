// A hostile peer that holds the connection's keys, can forge any source address, and receives only
// through the relay. The input is a list of steps: source, pause, length, and then a message.

#include <map>

#include "fuzz/require.h"
#include "p2p/path/path_finder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmorak;
  using namespace velmorak::p2p;

  const TransportAddress relay = RelayedAddress{{"https://relay.example/"}};
  const Instant start{1h};
  Instant now = start;
  PathFinder finder(
      {relay, 20ms}, {}, [] { return std::vector<SocketAddress>(20); }, now);
  std::map<IpAddress, int> probes;
  Nonce seen_on_relay{};

  for (ByteView rest(data, size); rest.size() >= 3;) {
    const SocketAddress forged{IpAddress::v4({10, 0, 0, static_cast<std::uint8_t>(rest[0] / 4)}),
                               rest[0]};
    const TransportAddress source = rest[0] == 0 ? relay : forged;
    now += rest[1] * 10ms;
    const ByteView bytes = rest.subspan(3, std::min<std::size_t>(rest[2], rest.size() - 3));
    rest = rest.subspan(3 + bytes.size());

    const auto message = decode_path_message(bytes);
    REQUIRE(!message || decode_path_message(encode_path_message(*message)) == message);
    finder.receive(source, message.value_or(Pong{seen_on_relay}), now);
    finder.note_traffic(now);

    for (const auto& [destination, sent] : finder.poll(now)) {
      REQUIRE(decode_path_message(encode_path_message(sent)) == sent);
      const auto* ping = std::get_if<Ping>(&sent);
      const auto* address = std::get_if<SocketAddress>(&destination);
      if (ping && !address) seen_on_relay = ping->nonce;
      // A pong answers one for one; whatever else goes to an address counts against it.
      if (address && !std::holds_alternative<Pong>(sent)) {
        REQUIRE(++probes[address->ip] <=
                ProbeBudget::kBurst + (now - start) / ProbeBudget::kRefillTime);
      }
    }
    REQUIRE(finder.selected() == relay && finder.paths().size() == 1);
    REQUIRE(finder.next_poll() > now);
  }
  return 0;
}
