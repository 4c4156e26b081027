#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "base/asio_address.h"
#include "support/relay_holdout.h"
#include "support/relay_stranger.h"
#include "support/relay_user.h"
#include "support/test_relay.h"
#include "support/wait.h"

namespace velmorak::relay {
namespace {

namespace asio = boost::asio;
using test::TestRelay;

// Only the relay's judgement, and not its clock, can end a connection.
constexpr Limits kNoTimeouts{.handshake_timeout = 1h, .idle_timeout = 1h};

asio::ip::tcp::socket connect(asio::io_context& io, const TestRelay& relay) {
  asio::ip::tcp::socket socket(io);
  socket.connect({to_asio(relay.address().ip), relay.address().port});
  return socket;
}

TEST(RelayMemory, CutsOffAClientHelloLongerThanAnyThatAClientSends) {
  const TestRelay relay({.limits = kNoTimeouts});
  asio::io_context io;
  test::Holdout stranger(connect(io, relay));
  // Four records of a ClientHello that claims 16 MiB: the relay reads a few of them, not all 1024.
  const Bytes hello = test::huge_client_hello(4);
  boost::system::error_code ignored;
  asio::write(stranger.socket(), asio::buffer(hello), ignored);
  EXPECT_TRUE(test::wait_until([&] { return stranger.is_closed(); }));
}

TEST(RelayMemory, LetsInAClientWhoseClientHelloIsAsLargeAsTheLargestInUse) {
  const TestRelay relay({.limits = kNoTimeouts});
  asio::io_context io;
  constexpr std::size_t kLargeKeyShares = 6000;
  test::Holdout honest(connect(io, relay), kLargeKeyShares);
  EXPECT_TRUE(honest.log_in(test::new_secret_key()));
}

// What the relay could not send to a client that it ends would otherwise stay with the system, for
// minutes after the connection, beyond any limit of the relay's.
TEST(RelayMemory, ResetsAClientThatItEndsRatherThanLeaveWhatItCouldNotSend) {
  const TestRelay relay({.limits = kNoTimeouts});
  asio::io_context io;
  test::Holdout stranger(connect(io, relay));
  ASSERT_TRUE(stranger.log_in(test::new_secret_key()));
  // It floods its own id and reads nothing, then sends what no client may.
  const Bytes flood = test::full_message(p2p::relay::Packet{stranger.id(), Bytes(1200)});
  for (int message = 0; message < 24; ++message) ASSERT_TRUE(stranger.send_message(flood));
  const Result<Bytes> refused = p2p::relay::encode(p2p::relay::Welcome{});
  ASSERT_TRUE(refused && stranger.send_message(*refused));

  boost::system::error_code ended;
  std::array<std::uint8_t, 16384> bytes{};
  for (std::size_t read = 0; !ended && read < (64 << 20);) {
    read += stranger.socket().read_some(asio::buffer(bytes), ended);
  }
  EXPECT_EQ(ended, asio::error::connection_reset) << ended.message();
}

}  // namespace
}  // namespace velmorak::relay
