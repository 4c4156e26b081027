#include "p2p/relay/tls_stream.h"

#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <optional>

#include "base/runtime.h"
#include "p2p/relay/completion.h"
#include "support/test_authority.h"

namespace velmorak::p2p::relay {
namespace {

// Holds a stream's read in the order for as long as the test likes: its turn never comes.
class NeverYourTurn final : public TurnTaker {
 public:
  explicit NeverYourTurn(bool& gone) : gone_(gone) {}
  ~NeverYourTurn() override { gone_ = true; }

  void wait(std::move_only_function<void()> step) override { step_ = std::move(step); }
  void cancel() override { step_ = nullptr; }

 private:
  bool& gone_;
  std::move_only_function<void()> step_;
};

struct Outcome {
  bool taker_gone = false;
  // Whoever hands out the turns may be gone once the stream is closed.
  bool taker_gone_with_close = false;
  bool ended_within_close = false;
  std::optional<boost::system::error_code> error;
};

// GnuTLS is never asked: the read waits for its turn before it calls it.
Task<> close_while_waiting_for_a_turn(Outcome& outcome) {
  TlsStream stream(TcpSocket(current_io_context()), TlsCredentials::for_client().value());
  stream.take_reads_in_turn(std::make_unique<NeverYourTurn>(outcome.taker_gone));
  std::array<std::uint8_t, 16> buffer{};
  stream.async_read_some(
      boost::asio::buffer(buffer),
      [&outcome](boost::system::error_code error, std::size_t /*size*/) { outcome.error = error; });
  stream.close();
  outcome.taker_gone_with_close = outcome.taker_gone;
  outcome.ended_within_close = outcome.error.has_value();
  // The abort is posted, so a few turns of the event loop are enough.
  for (int turn = 0; turn < 100 && !outcome.error; ++turn) co_await yield();
}

TEST(TlsStream, AReadThatWaitsForItsTurnEndsWithCloseAndGivesUpItsPlace) {
  Runtime runtime;
  Outcome outcome;
  runtime.block_on(close_while_waiting_for_a_turn(outcome));
  EXPECT_TRUE(outcome.taker_gone_with_close);
  EXPECT_FALSE(outcome.ended_within_close);
  EXPECT_EQ(outcome.error, boost::asio::error::operation_aborted);
}

// Gives each turn at once, and counts them.
class CountedTurns final : public TurnTaker {
 public:
  explicit CountedTurns(int& turns) : turns_(turns) {}

  void wait(std::move_only_function<void()> step) override {
    ++turns_;
    step();
  }
  void cancel() override {}

 private:
  int& turns_;
};

struct SecuredPair {
  std::optional<TlsStream> client;
  std::optional<TlsStream> server;
};

Task<> serve(TcpSocket socket, std::optional<Result<TlsStream>>& server) {
  const test::TestCertificate certificate = test::TestAuthority().issue();
  const auto credentials =
      TlsCredentials::for_server(certificate.chain_pem, certificate.key_pem).value();
  auto shaken =
      co_await TlsStream::handshake(TlsStream::Role::Server, std::move(socket), credentials, "");
  server.emplace(std::move(shaken));
}

Task<> shake_hands(SecuredPair& pair) {
  namespace asio = boost::asio;
  asio::ip::tcp::acceptor acceptor(current_io_context(), {asio::ip::address_v4::loopback(), 0});
  TcpSocket accepted(current_io_context());
  const Completion accepting(nullptr);
  acceptor.async_accept(accepted, accepting.handler());
  const std::uint16_t port = acceptor.local_endpoint().port();
  std::vector<IpAddress> loopback{IpAddress::v4({127, 0, 0, 1})};
  auto connected = co_await connect_tcp(std::move(loopback), port);
  const Result<> took = co_await accepting.wait();
  if (!connected || !took) co_return;
  std::optional<Result<TlsStream>> server;
  const Job serving = spawn(serve(std::move(accepted), server));
  const auto credentials = TlsCredentials::for_client().value();
  auto client = co_await TlsStream::handshake(TlsStream::Role::Client, *std::move(connected),
                                              credentials, "localhost");
  while (!server) co_await yield();
  if (!client || !*server) co_return;
  pair.client.emplace(*std::move(client));
  pair.server.emplace(**std::move(server));
}

// Padded, as TLS 1.3 allows, with that many bytes more each. On loopback, with room to spare, the
// system takes each at once.
Result<> send_padded_records(TlsStream& stream, int records, std::size_t size,
                             std::size_t padding) {
  const Bytes record(size);
  for (int n = 0; n < records; ++n) {
    const ssize_t sent = gnutls_record_send2(stream.session(), record.data(), size, padding, 0);
    if (sent != static_cast<ssize_t>(size)) return fail("{}", gnutls_strerror(int(sent)));
  }
  return {};
}

Task<Result<>> send_records(TlsStream& stream, int records, std::size_t size) {
  const Bytes record(size);
  for (int n = 0; n < records; ++n) {
    const Completion written(nullptr);
    boost::asio::async_write(stream, boost::asio::buffer(record), written.handler());
    const Result<> result = co_await written.wait();
    if (!result) co_return result;
  }
  co_return Result<>();
}

Task<Result<>> receive(TlsStream& stream, std::size_t size) {
  Bytes received(size);
  const Completion read(nullptr);
  boost::asio::async_read(stream, boost::asio::buffer(received), read.handler());
  co_return co_await read.wait();
}

// Records that wait for the server when it reads them, one at a time, charging each read for its
// work; then one that comes after the reads have had to wait.
struct TurnsCase {
  const char* name;
  int records;
  std::size_t size;
  std::size_t padding;
  std::size_t charge;
  int turns;
};

Task<> count_turns(const TurnsCase& of, int& turns, int& turns_with_one_more) {
  SecuredPair pair;
  co_await shake_hands(pair);
  if (!pair.server) co_return;
  pair.server->take_reads_in_turn(std::make_unique<CountedTurns>(turns));
  // On loopback, what a write hands the system is in the other's socket when the write returns.
  if (of.padding > 0) {
    if (!send_padded_records(*pair.client, of.records, of.size, of.padding)) co_return;
  } else if (!co_await send_records(*pair.client, of.records, of.size)) {
    co_return;
  }
  for (int n = 0; n < of.records; ++n) {
    if (!co_await receive(*pair.server, of.size)) co_return;
    pair.server->charge_reads(of.charge);
  }
  const int before = turns;
  // Nothing waits now: the next read finds that out, and then waits for its turn again.
  const auto more = [&]() -> Task<> { (void)co_await send_records(*pair.client, 1, 100); };
  const Job sending = spawn(more());
  if (!co_await receive(*pair.server, 100)) co_return;
  turns_with_one_more = turns - before;
}

TEST(TlsStream, ATurnReadsAsMuchAsTheLargestRecordWhileDataWaitsCountingTheWorkOfTheReads) {
  const TurnsCase cases[] = {
      {"small records share a turn", 8, 100, 0, 0, 1},
      {"a largest record takes a turn", 3, 16384, 0, 0, 3},
      {"small records padded to the largest take a turn each", 4, 100, 16284, 0, 4},
      {"reads whose work costs a turn take one each", 8, 100, 0, 16384, 8},
      {"reads whose work costs two turns wait for two", 8, 100, 0, 32768, 15},
  };
  for (const TurnsCase& of : cases) {
    SCOPED_TRACE(of.name);
    Runtime runtime;
    int turns = 0;
    int turns_with_one_more = 0;
    runtime.block_on(count_turns(of, turns, turns_with_one_more));
    EXPECT_EQ(turns - turns_with_one_more, of.turns);
    // What is left of a turn ends when the reads wait.
    EXPECT_GE(turns_with_one_more, 1);
  }
}

}  // namespace
}  // namespace velmorak::p2p::relay
