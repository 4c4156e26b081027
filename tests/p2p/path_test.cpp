/*
 * Drives a PathFinder with a simulated clock and peer, then checks two PathCipher ends against
 * each other, all without sockets or real waiting. Scene logs what the finder wants to send and
 * answers a ping at once if its route is in `open`; tests cut or restore a route by editing that
 * set. Time moves only in run_for, while receive polls on the spot, so that whatever a message
 * provokes is logged at the same instant.
 */
#include <gtest/gtest.h>

#include <set>

#include "p2p/path/cipher.h"
#include "p2p/path/path_finder.h"

namespace velmorak::p2p {
namespace {

SocketAddress at(std::string_view text) { return SocketAddress::parse(text).value(); }

const TransportAddress kRelay = RelayedAddress{{"https://relay.example/"}};
const SocketAddress kPeer = at("203.0.113.7:4000");
const SocketAddress kNeighbour = at("192.168.1.50:4000");

// One finder, and a peer that answers its pings on the routes that are `open`.
struct Scene {
  explicit Scene(const TransportAddress& first, std::vector<TransportAddress> others = {})
      : finder(
            {first, 20ms}, others, [] { return std::vector{at("192.168.1.2:5000")}; }, now),
        open{kRelay, first} {}

  void run_for(Duration duration) {
    // Timers fire on a grid of 10 ms, so the durations in the tests are exact only to one step.
    // Traffic is noted before the poll, which lets the finder see the path as in use when it
    // decides what to send.
    for (const Instant end = now + duration; now < end; now += 10ms) {
      if (in_use) finder.note_traffic(now);
      if (finder.next_poll() <= now) poll();
    }
  }

  void receive(const TransportAddress& source, const PathMessage& message) {
    finder.receive(source, message, now);
    poll();
  }

  void poll() {
    for (const auto& [destination, message] : finder.poll(now)) {
      if (!std::holds_alternative<Pong>(message)) unasked.emplace_back(destination, message);
      const auto* ping = std::get_if<Ping>(&message);
      if (ping) pings.emplace_back(destination, *ping);
      // The pong carries the ping's own nonce and the same `now`, so an open route has a round
      // trip of zero. On a closed route the ping is logged and stays unanswered.
      if (ping && open.contains(destination)) finder.receive(destination, Pong{ping->nonce}, now);
    }
  }

  // A pong only answers, one for one; all else is sent on our own account.
  std::size_t sent_unasked_to(const IpAddress& ip) const {
    // Ports are ignored, so that probes to many ports of one host add up. A relayed destination
    // holds no SocketAddress and is not counted.
    return std::ranges::count_if(unasked, [&](const auto& sent) {
      const auto* address = std::get_if<SocketAddress>(&sent.first);
      return address && address->ip == ip;
    });
  }

  // Must stay above `finder`: members are built in the order of declaration, and the finder's
  // constructor is given this value.
  Instant now{1h};
  PathFinder finder;
  std::set<TransportAddress> open;
  bool in_use = true;
  std::vector<std::pair<TransportAddress, Ping>> pings;
  std::vector<std::pair<TransportAddress, PathMessage>> unasked;
};

TEST(PathFinder, AClaimedAddressIsSelectedOnlyWhenItsOwnProbeIsAnsweredFromThere) {
  Scene scene(kRelay);
  scene.receive(kRelay, Candidates{{kNeighbour, kPeer}, true});
  // Needs a logged ping to `address`, since the result of the search is dereferenced unchecked.
  // The claim above provides one for both addresses, and as neither is in `open`, the test gives
  // the answers itself.
  const auto nonce_for = [&](const TransportAddress& address) {
    return std::ranges::find(scene.pings, address, &decltype(scene.pings)::value_type::first)
        ->second.nonce;
  };

  // All that a distant peer can do, forged source addresses included.
  scene.receive(kNeighbour, Ping{});
  scene.receive(kNeighbour, Pong{});
  // Here the nonce is genuine but comes from the wrong address; the next one is genuine too, but
  // arrives through the relay. Nonce and source have to match the same probe.
  scene.receive(kNeighbour, Pong{nonce_for(kPeer)});
  scene.receive(kRelay, Pong{nonce_for(kNeighbour)});
  EXPECT_EQ(scene.finder.selected(), kRelay);
  EXPECT_EQ(scene.finder.paths().size(), 1u);

  scene.receive(kPeer, Pong{nonce_for(kPeer)});
  EXPECT_EQ(scene.finder.selected(), TransportAddress(kPeer));
}

TEST(PathFinder, APeerCannotAimMoreThanAFewProbesAtAnybody) {
  Scene scene(kRelay);
  const std::vector forbidden = {at("127.0.0.1:53"), at("224.0.0.251:5353"),
                                 at("0.0.0.0:1"),    at("255.255.255.255:9"),
                                 at("[ff02::1]:9"),  at("192.0.2.9:0")};
  // Each round names the neighbour's IP with a new port, so 400 ports in 4 s of simulated time
  // must still end in 8 messages to it. The last octet of the 10.0.0.x addresses wraps at 256, so
  // they repeat from i = 257 on.
  for (std::uint16_t i = 1; i <= 400; ++i) {
    Candidates claim{forbidden, true};
    claim.addresses.push_back({kNeighbour.ip, i});
    // These try to push the victim out of the books.
    claim.addresses.push_back({IpAddress::v4({10, 0, 0, static_cast<std::uint8_t>(i)}), 9});
    scene.receive(kRelay, claim);
    // Forged sources, whose answers would be larger than what asked for them.
    scene.receive(SocketAddress{kNeighbour.ip, i}, Ping{});
    scene.receive(SocketAddress{kNeighbour.ip, i}, Candidates{{}, true});
    scene.run_for(10ms);
  }
  EXPECT_EQ(scene.sent_unasked_to(kNeighbour.ip), 8u);
  for (const SocketAddress& address : forbidden) {
    EXPECT_EQ(scene.sent_unasked_to(address.ip), 0u);
  }
}

TEST(PathFinder, ItFallsBackOnTheRelayInTimeAndReturnsWhenThePathDoes) {
  Scene scene(kPeer, {kRelay});
  scene.run_for(10s);
  scene.open.erase(kPeer);
  // The peer has now been silent for 1.5 s, which must not move the selection; the next run makes
  // it 3.1 s, by when it must have moved.
  scene.run_for(1500ms);
  EXPECT_EQ(scene.finder.selected(), TransportAddress(kPeer)) << "a hiccup is no reason to move";
  scene.run_for(1600ms);
  EXPECT_EQ(scene.finder.selected(), kRelay);

  scene.run_for(10min);
  scene.open.insert(kPeer);
  // However long the path was dead, here ten minutes, the finder must try it again and select it
  // within these 31 s.
  scene.run_for(31s);
  EXPECT_EQ(scene.finder.selected(), TransportAddress(kPeer));
}

TEST(PathFinder, ItFollowsAPeerToANewAddressOnlyOnceTheOldOneIsDead) {
  Scene scene(kNeighbour);
  scene.open.insert(kPeer);
  // A ping from an unknown address is enough for the finder to learn of it, but a working path
  // keeps its place.
  scene.receive(kPeer, Ping{});
  scene.run_for(10s);
  EXPECT_EQ(scene.finder.selected(), TransportAddress(kNeighbour));

  scene.open.erase(kNeighbour);
  scene.run_for(3100ms);
  EXPECT_EQ(scene.finder.selected(), TransportAddress(kPeer));
}

TEST(PathFinder, AnUnusedDirectPathCostsNothing) {
  Scene scene(kPeer, {kRelay, kNeighbour});
  scene.in_use = false;
  scene.run_for(3s);
  EXPECT_EQ(scene.pings.size(), 1u) << "only the one that makes sure of the relay";
  // No timer is left at all, so an idle finder never wakes its owner.
  EXPECT_EQ(scene.finder.next_poll(), Instant::max());
}

TEST(PathCipher, OnlyThePeersOwnPacketsOpenAndEachOnlyOnce) {
  // The two keys are swapped between the ends: what one seals with, the other opens with. That is
  // why an end cannot open its own packets further down.
  PathCipher ours({1}, {2});
  PathCipher theirs({2}, {1});
  const PathMessage message = Candidates{{kPeer, at("[2001:db8::1]:443")}, true};
  const Bytes forgotten = theirs.seal({}, message);
  // These push `forgotten` far into the past: `packet` is sealed 302 packets after it.
  for (int i = 0; i < 300; ++i) theirs.seal({}, message);
  const Bytes overtaken = theirs.seal({}, Ping{{7}});
  const Bytes packet = theirs.seal({}, message);

  // A flipped bit in any byte must make the packet fail. The failed attempts must not mark it as
  // seen either, because the unchanged packet still has to open below.
  for (std::size_t i = 0; i < packet.size(); ++i) {
    Bytes changed = packet;
    changed[i] ^= 1;
    EXPECT_FALSE(ours.open(changed)) << i;
  }
  EXPECT_FALSE(theirs.open(packet)) << "reflected";
  EXPECT_EQ(ours.open(packet), message);
  EXPECT_EQ(ours.open(overtaken), PathMessage(Ping{{7}}));
  // The first two were opened above. `forgotten` never was, but is too old to be told from a
  // replay and is refused as well.
  for (const Bytes& replayed : {packet, overtaken, forgotten}) EXPECT_FALSE(ours.open(replayed));
}

}  // namespace
}  // namespace velmorak::p2p
