#include "p2p/relay/tls_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "base/runtime.h"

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

}  // namespace
}  // namespace velmorak::p2p::relay
