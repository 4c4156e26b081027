/*
 * Connects real endpoints over loopback sockets within one process, and checks how dials succeed
 * or fail, what a hostile or lossy link can do, and how things end. A dial usually runs as a
 * background job through dial_into, while the test itself plays the server and decides about each
 * incoming attempt. The result may be read only after until_ended. Where packets must be lost,
 * delayed or observed, Linked puts a BadLink between the two endpoints and gives the client only
 * the link's address.
 */
#include <random>

#include "p2p/async_test.h"
#include "p2p/bad_link.h"
#include "p2p/echo.h"

namespace velmorak::p2p {
namespace {

using test::accept_next;
using test::BadLink;
using test::bind_endpoint;
using test::connect_pair;
using test::is_echoed;
using test::kTestAlpn;
using test::loopback_options;

const IpAddress kLoopback = IpAddress::v4({127, 0, 0, 1});

// The number picks the key, so equal numbers mean the same identity and different ones mean
// strangers.
Endpoint endpoint(std::uint8_t key, const TransportConfig& transport = {}) {
  return bind_endpoint(loopback_options(key, transport));
}

// Leaves out the peer's own sockets and relays, so a dial cannot go around a link that is placed
// at `at`.
proto::EndpointAddr address_of(const Endpoint& peer, const SocketAddress& at) {
  return {.id = peer.id(), .direct = {at}};
}

// The endpoint and the address are copied into the coroutine, but `result` is a reference and must
// outlive the job. It stays empty until the dial is over.
Task<> dial_into(Endpoint client, proto::EndpointAddr peer,
                 std::optional<ConnectionResult<Connection>>& result) {
  result = co_await client.connect(peer, kTestAlpn);
}

Task<> until_ended(const Job& job) {
  while (job.running()) co_await sleep_for(1ms);
}

// A server and a client that know each other only through a bad link.
struct Linked {
  explicit Linked(const test::LinkConditions& conditions, const TransportConfig& transport = {})
      : server(endpoint(1, transport)),
        client(endpoint(2, transport)),
        link(server.bound_sockets().front(), conditions) {}

  Task<test::ConnectedPair> connect() {
    return connect_pair(server, client, address_of(server, link.address()));
  }

  // The order matters: members are initialised as declared, and the link needs the socket that the
  // server has bound.
  Endpoint server;
  Endpoint client;
  BadLink link;
};

ASYNC_TEST(Endpoint, ADialerComesBackValidatedAfterARetryAndBothLearnTheOthersKey) {
  const Endpoint server = endpoint(1);
  const Endpoint client = endpoint(2);
  std::optional<ConnectionResult<Connection>> dialed;
  // The dial cannot finish before the server has decided, so it has to run beside the test.
  const Job dialing = spawn(dial_into(client, server.addr(), dialed));

  auto first = co_await server.accept();
  // A first attempt proves nothing about its source address. The retry makes the dialer come back,
  // and that second attempt is the one accepted below.
  EXPECT_FALSE(first->is_validated());
  EXPECT_EQ(first->remote_address(), TransportAddress(client.bound_sockets().front()));
  std::move(*first).retry();

  const auto accepted = co_await accept_next(server);
  co_await until_ended(dialing);
  EXPECT_EQ(accepted->remote_id(), client.id());
  EXPECT_EQ(accepted->alpn(), kTestAlpn);
  EXPECT_EQ((*dialed)->remote_id(), server.id());
  EXPECT_EQ((*dialed)->selected_path()->remote, TransportAddress(server.bound_sockets().front()));
  EXPECT_GT(accepted->selected_path()->rtt, 0ns);
}

ASYNC_TEST(Endpoint, ADialerHearsOfARefusalHoweverItIsMade) {
  // Besides an outright refusal, these are dropping the attempt undecided, asking for one retry
  // too many, and starting to accept but throwing the operation away.
  const std::vector<void (*)(Incoming)> ways = {
      [](Incoming incoming) { std::move(incoming).refuse(); }, [](Incoming) {},
      [](Incoming incoming) { std::move(incoming).retry(); },  // A second retry is one too many.
      [](Incoming incoming) { const auto cancelled = std::move(incoming).accept(); }};
  for (const auto decide : ways) {
    const Endpoint server = endpoint(1);
    std::optional<ConnectionResult<Connection>> dialed;
    const Job dialing = spawn(dial_into(endpoint(2), server.addr(), dialed));
    for (bool decided = false; !decided;) {
      auto incoming = co_await server.accept();
      decided = incoming->is_validated();
      // An attempt that is not validated yet gets its one regular retry, so that each of the ways
      // is tried on a validated one.
      decided ? decide(*std::move(incoming)) : std::move(*incoming).retry();
    }
    co_await until_ended(dialing);
    EXPECT_EQ(kind_of(*dialed), Kind::Refused);
  }
}

ASYNC_TEST(Endpoint, ADialFailsWithAReason) {
  const Endpoint server = endpoint(1);
  const Job serving = spawn(test::serve_echo(server));
  const Endpoint client = endpoint(2);

  proto::EndpointAddr other = server.addr();
  // The address is right and only the expected key is wrong, so the server does answer, as
  // somebody else.
  other.id = test::test_key(3).id();
  const auto wrong_key = co_await client.connect(other, kTestAlpn);
  EXPECT_EQ(describe(wrong_key.error()), "the peer is not the one that was dialed");

  const auto wrong_protocol = co_await client.connect(server.addr(), "other/1");
  EXPECT_EQ(kind_of(wrong_protocol), Kind::Transport);

  // This endpoint has no IPv6 socket, and uses no relays.
  proto::EndpointAddr out_of_reach = address_of(server, *SocketAddress::parse("[::1]:9"));
  out_of_reach.relays.insert({"https://relay.invalid/"});
  const auto nowhere = co_await client.connect(out_of_reach, kTestAlpn);
  EXPECT_EQ(kind_of(nowhere), Kind::Unreachable);

  // Nobody answers at that port, so only the idle timeout ends the dial; 50 ms keeps the test
  // short.
  const Endpoint impatient = endpoint(4, {.idle_timeout = 50ms});
  const proto::EndpointAddr closed_port = address_of(server, {kLoopback, 9});
  const auto silence = co_await impatient.connect(closed_port, kTestAlpn);
  EXPECT_EQ(kind_of(silence), Kind::TimedOut);
}

// Shows the public half of `victim`'s key, and signs with another.
Endpoint impostor(std::uint8_t victim) {
  EndpointOptions options = loopback_options(66);
  // The write goes through the reference that id() returns and changes only the key that is shown.
  // The secret part stays that of key 66.
  const_cast<proto::EndpointId&>(options.secret_key.id()) = test::test_key(victim).id();
  return bind_endpoint(options);
}

// The id shown is the one that was dialed, so comparing ids finds nothing wrong; only the
// signature gives the impostor away. The second half swaps the roles, and there neither side may
// end up with a connection.
ASYNC_TEST(Endpoint, ABorrowedKeyIsRefusedOnEitherSide) {
  const Endpoint server = impostor(1);
  const Job serving = spawn(test::serve_echo(server));
  const auto to_impostor = co_await endpoint(2).connect(server.addr(), kTestAlpn);
  EXPECT_EQ(kind_of(to_impostor), Kind::Transport);

  const Endpoint genuine = endpoint(1);
  std::optional<ConnectionResult<Connection>> dialed;
  const Job dialing = spawn(dial_into(impostor(2), genuine.addr(), dialed));
  const auto accepted = co_await accept_next(genuine);
  co_await until_ended(dialing);
  EXPECT_FALSE(accepted);
  EXPECT_FALSE(*dialed);
}

ASYNC_TEST(Endpoint, AClosedPortAndAQuickerStrangerDoNotHideThePeerOnIPv6) {
  EndpointOptions options = loopback_options(1);
  options.bind_addresses = {*SocketAddress::parse("[::1]:0")};
  const Endpoint server = bind_endpoint(options);
  // The delay lets the stranger answer first, so the dial must not settle for the first reply that
  // it gets.
  BadLink far(server.bound_sockets().front(), {.delay = 10ms});
  const Endpoint stranger = endpoint(3);
  const Job serving = spawn(test::serve_echo(server));
  const Job answering = spawn(test::serve_echo(stranger));

  // Default bind addresses are used here, since loopback_options gives no IPv6 socket and the
  // server has no other.
  const Endpoint client = bind_endpoint({.secret_key = test::test_key(2)});
  const proto::EndpointAddr ticket{
      .id = server.id(),
      .direct = {{kLoopback, 9}, stranger.bound_sockets().front(), far.address()}};
  const auto connection = co_await client.connect(ticket, kTestAlpn);
  EXPECT_EQ(connection.value().selected_path()->remote, TransportAddress(far.address()));
}

ASYNC_TEST(Endpoint, JunkThatComesFirstDoesNotDivertADial) {
  Linked linked({.delay = 5ms});
  UdpSocket attacker = UdpSocket::bind({kLoopback, 0}, {[](auto&&...) {}, [] {}}).value();
  // For each packet on the link, its first 40 bytes also go to the same destination from a foreign
  // address. The link holds the real packet back for 5 ms, so the fragment arrives first.
  linked.link.tap = [&](const SocketAddress& destination, ByteView packet) {
    attacker.send(destination, packet.first(std::min<std::size_t>(packet.size(), 40)));
    attacker.flush();
  };
  const auto pair = co_await linked.connect();
  EXPECT_EQ(pair.client.selected_path()->remote, TransportAddress(linked.link.address()));
}

ASYNC_TEST(Endpoint, LossAndReorderingLeaveAStreamIntact) {
  // One packet in twenty is lost, and delays that vary by up to 3 ms let packets overtake each
  // other.
  Linked linked({.loss = 0.05, .jitter = 3ms});
  const auto pair = co_await linked.connect();
  const Job echoing = spawn(test::echo(pair.server));
  const bool echoed = co_await is_echoed(pair.client, 1 << 20);
  EXPECT_TRUE(echoed);
}

ASYNC_TEST(Endpoint, JunkAndReplayedPacketsDisturbNothing) {
  Linked linked({});
  UdpSocket attacker = UdpSocket::bind({kLoopback, 0}, {[](auto&&...) {}, [] {}}).value();
  const auto pair = co_await linked.connect();
  const Job echoing = spawn(test::echo(pair.server));

  // Each forgery gets there before the packet that it was made from.
  std::mt19937 random;
  // The tap is set only after the handshake, so it tests an established connection.
  linked.link.tap = [&](const SocketAddress& destination, ByteView packet) {
    Bytes flipped = to_bytes(packet);
    // Flips a single random bit, so the packet looks right except to its authentication.
    flipped[random() % flipped.size()] ^= 1 << random() % 8;
    Bytes as_path_packet = to_bytes(packet);
    as_path_packet[0] = 0;
    // The four are one with a flipped bit, one whose first byte is zero, an exact replay, and a
    // piece of 1 to all of the packet's bytes. The piece is never empty.
    for (const ByteView forged : {ByteView(flipped), ByteView(as_path_packet), packet,
                                  packet.first(1 + random() % packet.size())}) {
      attacker.send(destination, forged);
    }
    attacker.send(destination, Bytes(3000, 0xc0));
    attacker.flush();
  };
  const bool echoed = co_await is_echoed(pair.client, 200'000);
  EXPECT_TRUE(echoed);
  // The attacker's address must not have been taken up as a second path, nor have drawn the
  // connection away from the link.
  EXPECT_EQ(pair.server.paths().size(), 1u);
  EXPECT_EQ(pair.server.selected_path()->remote, TransportAddress(linked.link.address()));
}

ASYNC_TEST(Endpoint, ClosingTellsThePeersAndFreesThePortEvenWhenOneIsGone) {
  Linked linked({});
  const auto gone = co_await linked.connect();
  const auto present = co_await connect_pair(linked.server, endpoint(3));
  // From here on the first client hears nothing and cannot acknowledge the bytes written next.
  // Closing must still finish, although that peer will never confirm anything.
  linked.link.conditions.loss = 1;
  auto stream = co_await gone.server.open_bi();
  co_await test::write_and_finish(stream->send, Bytes(10));

  EndpointOptions same_port = loopback_options(1);
  same_port.bind_addresses = linked.server.bound_sockets();
  // The same bind fails before the close and works after it, which shows that the port is free
  // once close has returned.
  EXPECT_FALSE(Endpoint::bind(same_port));
  co_await linked.server.close();
  EXPECT_TRUE(Endpoint::bind(same_port));

  const ConnectionError reason = co_await present.client.closed();
  EXPECT_EQ(reason.kind, Kind::ClosedByPeer);
  // A closed endpoint does not leave its callers waiting: accept yields nothing, and a dial fails
  // at once as closed locally.
  const auto incoming = co_await linked.server.accept();
  EXPECT_FALSE(incoming);
  const auto dialed = co_await linked.server.connect(linked.client.addr(), kTestAlpn);
  EXPECT_EQ(kind_of(dialed), Kind::ClosedLocally);
}

Task<> whole_life(Endpoint server, Endpoint client) {
  const Job serving = spawn(test::serve_echo(server));
  const auto connection = co_await client.connect(server.addr(), kTestAlpn);
  co_await is_echoed(connection.value(), 20'000);
  co_await client.close();
}

// Each yield gives the other tasks a turn, so the count measures progress in steps and not in
// time.
Task<> turns(int count) {
  while (count-- > 0) co_await yield();
}

// Most of its worth is under the address sanitizer.
ASYNC_TEST(Endpoint, EverythingMayBeCancelledAtAnyTurn) {
  for (int count = 0; count < 60; ++count) {
    // The race is over after `count` turns. Raising that by one each round moves the cut through
    // binding, handshake, echo and close, one suspension at a time.
    co_await race(whole_life(endpoint(1), endpoint(2)), turns(count));
  }
}

}  // namespace
}  // namespace velmorak::p2p
