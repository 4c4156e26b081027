/*
 * Checks who gets a seat when the relay is full, first on the bookkeeping alone and then through
 * real connections. Seats are counted by address, with IPv6 counted by /64, and again by network,
 * which for IPv6 is the /48. In these tests a newcomer to a full relay gets in only where the
 * largest network holds at least two seats more than the newcomer's, and then the newest seat of
 * that network's largest address is given away. The connection tests fill a relay with clients
 * that never leave and count which of them it closes.
 */
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include "base/asio_address.h"
#include "base/race.h"
#include "relay/networks.h"
#include "relay/seats.h"
#include "support/network_namespace.h"
#include "support/relay_holdout.h"
#include "support/relay_stranger.h"
#include "support/relay_user.h"
#include "support/test_relay.h"
#include "support/wait.h"

namespace velmorak::relay {
namespace {

namespace asio = boost::asio;
using test::Holdout;
using test::new_secret_key;
using test::Stranger;
using test::TestRelay;

IpAddress v4(std::uint8_t last) { return IpAddress::v4({192, 0, 2, last}); }

// An address of the /64 `subnet` of the /48 2001:db8:`network`::/48.
IpAddress in(std::uint8_t network, std::uint8_t subnet) {
  // The fifth to eighth bytes carry the network and the subnet, so in(1, 2) is 2001:db8:1:2::1.
  return IpAddress::v6({0x20, 0x01, 0x0d, 0xb8, 0, network, 0, subnet, 0, 0, 0, 0, 0, 0, 0, 1});
}

// That /64, as the relay counts it.
IpAddress v6(std::uint8_t network, std::uint8_t subnet) { return source_of(in(network, subnet)); }

class SeatsTest : public testing::Test {
 protected:
  // value() throws when the seat is refused, which ends the test at that point.
  Seats::Seat take(Seats& seats, const IpAddress& source) { return seats.take(source).value(); }

  bool given_away(const Seats::Seat& seat) {
    // With no time to wait, this answers only whether the seat has been given away already.
    return runtime_.block_on(timeout(0s, seat.given_away())).has_value();
  }

 private:
  Runtime runtime_;
};

TEST_F(SeatsTest, WhenFullANewcomerPushesTheNetworkWithTheMostDownToAFairShareButNotOut) {
  Seats seats(4, 4);
  // Optionals, so that a single seat can be given back in the middle of the test.
  std::optional<Seats::Seat> a[] = {take(seats, v4(1)), take(seats, v4(1)), take(seats, v4(1))};
  const Seats::Seat b = take(seats, v4(2));

  const Seats::Seat c = take(seats, v4(3));
  EXPECT_TRUE(given_away(*a[2])) << "the newest of the network with the most";
  EXPECT_FALSE(given_away(*a[0]) || given_away(*a[1]) || given_away(b) || given_away(c));
  EXPECT_EQ(seats.taken(), 4u);
  a[2].reset();
  EXPECT_EQ(seats.taken(), 4u) << "the seat that was given away is counted once";

  // 2, 1, 1: the network with the most holds too few more than any other's.
  for (const IpAddress& refused : {v4(1), v4(2), v4(3)}) EXPECT_FALSE(seats.take(refused));
  // The fourth network holds none, so 2 stands against 0 and a seat moves. The refused ones above
  // would at best have turned 2 and 1 into 1 and 2.
  const Seats::Seat d = take(seats, v4(4));
  EXPECT_TRUE(given_away(*a[1]));
  // 1 each.
  EXPECT_FALSE(seats.take(v4(5)));
  EXPECT_FALSE(given_away(*a[0]) || given_away(b) || given_away(c) || given_away(d));

  // A seat that is given back is anyone's again.
  a[0].reset();
  // Seats b, c and d are left. a[1] still exists but stopped counting when it was given away.
  EXPECT_EQ(seats.taken(), 3u);
  EXPECT_TRUE(seats.take(v4(2)));
}

TEST_F(SeatsTest, WithinANetworkTheAddressWithTheMostGivesWaySoThatThoseBesideItStay) {
  Seats seats(4, 4);
  // Both addresses belong to one /48, which thus holds four seats: one for the phone's /64 and
  // three for the stranger's.
  const Seats::Seat phone = take(seats, v6(1, 1));
  const Seats::Seat stranger[] = {take(seats, v6(1, 2)), take(seats, v6(1, 2)),
                                  take(seats, v6(1, 2))};
  // Beside the seats of a whole /48, a /64 of it has no more than its own.
  EXPECT_FALSE(seats.take(v6(1, 3)));

  // The /48 has to give way, and inside it the /64 with three seats does, not the one with a
  // single seat.
  const Seats::Seat newcomer = take(seats, v6(2, 1));
  EXPECT_TRUE(given_away(stranger[2]));
  EXPECT_FALSE(given_away(phone) || given_away(stranger[0]) || given_away(stranger[1]));
}

TEST_F(SeatsTest, ANewcomerTurnedAwayAllTheSameTakesNobodysSeatAndAFullRelayCostsItNoArrival) {
  Seats seats(2, 2);
  const Seats::Seat held[] = {take(seats, v4(1)), take(seats, v4(1))};
  int asked = 0;
  // take() asks this last, once it would otherwise grant the seat. A no must leave everything as
  // it was, so nobody may be pushed out before the answer.
  const auto refuse = [&] { return ++asked, false; };

  EXPECT_FALSE(seats.take(v4(2), refuse));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(given_away(held[0]) || given_away(held[1]));
  EXPECT_EQ(seats.taken(), 2u);
  // Neither the address at its limit nor the network with the most is asked.
  EXPECT_FALSE(seats.take(v4(1), refuse));
  EXPECT_EQ(asked, 1);
}

// Only the relay's judgement, and not its clock, ends a connection.
constexpr Limits kEightSeats{.clients = 8, .handshake_timeout = 1h, .idle_timeout = 1h};

using Holdouts = std::vector<std::unique_ptr<Holdout>>;

// Connections from `from` that stop in their handshakes, or log in.
Holdouts hold(asio::io_context& io, const TestRelay& relay, const IpAddress& from, int count,
              bool log_in) {
  using FreeBind = asio::detail::socket_option::boolean<IPPROTO_IP, IP_FREEBIND>;
  // The sockets belong to `io`, which must outlive the connections returned here.
  Holdouts held;
  for (int n = 0; n < count; ++n) {
    asio::ip::tcp::socket socket(io);
    socket.open(from.is_v6() ? asio::ip::tcp::v6() : asio::ip::tcp::v4());
    // The IPv6 sources lie in a prefix that is only routed to the loopback device. They are not
    // assigned to it, and binding to them fails without this option.
    if (from.is_v6()) socket.set_option(FreeBind(true));
    socket.bind({to_asio(from), 0});
    socket.connect({to_asio(relay.address().ip), relay.address().port});
    held.push_back(std::make_unique<Holdout>(std::move(socket)));
    if (log_in && !held.back()->log_in(new_secret_key())) throw std::runtime_error("turned away");
  }
  return held;
}

std::size_t ended(const Holdouts& held) {
  return std::ranges::count_if(held, [](const auto& holdout) { return holdout->is_closed(); });
}

// Throws when the relay turns it away. It keeps its seat while it lives.
std::unique_ptr<Stranger> log_in_and_be_served(const TestRelay& relay, const IpAddress& from) {
  const p2p::SecretKey key = new_secret_key();
  auto newcomer = std::make_unique<Stranger>(relay, from);
  newcomer->log_in(key);
  // A packet to its own id comes back through the relay, which proves that the newcomer is served
  // and not merely accepted.
  newcomer->send(p2p::relay::encode(p2p::relay::Packet{key.id(), bytes_of("served")}));
  const std::vector<p2p::relay::Frame> frames = newcomer->read().value();
  EXPECT_EQ(frames.size(), 1u);
  EXPECT_EQ(text_of(std::get<p2p::relay::Packet>(frames.at(0)).payload), "served");
  return newcomer;
}

TEST(RelaySeats, ANewcomerFromAnotherAddressTakesASeatFromOneThatHoldsThemAll) {
  const IpAddress stranger = IpAddress::v4({127, 0, 0, 1});
  for (const bool logged_in : {true, false}) {
    const TestRelay relay({.limits = kEightSeats});
    asio::io_context io;
    const Holdouts held = hold(io, relay, stranger, 8, logged_in);

    // The newcomer has to be kept. If it left, its seat would be free and the full address would
    // get in again at the end.
    const auto newcomer = log_in_and_be_served(relay, IpAddress::v4({127, 0, 0, 2}));
    // The closing reaches the client some time after the newcomer is let in, hence the wait. The
    // last to connect is the one that must go.
    ASSERT_TRUE(test::wait_until([&] { return held.back()->is_closed(); })) << logged_in;
    EXPECT_EQ(ended(held), 1u) << logged_in;
    EXPECT_TRUE(Stranger(relay, stranger).is_hung_up_on()) << "from the full address";
  }
}

TEST(RelaySeats, TwoAddressesThatHoldNearlyAsManyTakeNoSeatsFromEachOther) {
  const IpAddress first = IpAddress::v4({127, 0, 0, 1});
  const IpAddress second = IpAddress::v4({127, 0, 0, 2});
  Limits limits = kEightSeats;
  limits.clients = 9;
  const TestRelay relay({.limits = limits});
  asio::io_context io;
  const Holdouts firsts = hold(io, relay, first, 6, true);
  const Holdouts seconds = hold(io, relay, second, 3, true);

  // 6 and 3, then 5 and 4.
  const auto newcomer = log_in_and_be_served(relay, second);
  ASSERT_TRUE(test::wait_until([&] { return ended(firsts) == 1; }));
  EXPECT_TRUE(Stranger(relay, second).is_hung_up_on());
  EXPECT_TRUE(Stranger(relay, first).is_hung_up_on());
  EXPECT_EQ(ended(firsts), 1u);
  EXPECT_EQ(ended(seconds), 0u);
}

TEST(RelaySeats, ANewcomerFromAnotherSlash48TakesASeatFromOneWhose64sHoldThemAll) {
  const test::NetworkNamespace machine;
  const auto visit = machine.enter();
  // A local route makes every address of the /48 count as this machine's own, so clients can come
  // from any of its subnets.
  machine.shell("ip -6 route add local 2001:db8:1::/48 dev lo");
  machine.shell("ip -6 route add local 2001:db8:2::/48 dev lo");
  const TestRelay relay({.address = {IpAddress::parse("::1").value(), 0}, .limits = kEightSeats});
  asio::io_context io;
  Holdouts held;
  // Each /64 holds a single seat, so counted by /64 alone nobody would have one to spare. Only the
  // count by /48 shows eight against none.
  for (std::uint8_t subnet = 1; subnet <= 8; ++subnet) {
    Holdouts one = hold(io, relay, in(1, subnet), 1, true);
    held.push_back(std::move(one.front()));
  }

  const auto newcomer = log_in_and_be_served(relay, in(2, 1));
  ASSERT_TRUE(test::wait_until([&] { return ended(held) == 1; }));
  EXPECT_TRUE(Stranger(relay, in(1, 9)).is_hung_up_on()) << "from another /64 of the full /48";
}

}  // namespace
}  // namespace velmorak::relay
