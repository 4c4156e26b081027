/*
 * Runs a client and a server connection against each other in one runtime and checks flow control,
 * stream limits, datagrams and closing. Most cases give the server the tight limits of kNarrow, so
 * that a few kilobytes are enough to reach them. To show that something is blocked, a test lets a
 * round trip finish first and then looks whether the other task is still waiting. ASYNC_TEST
 * bounds the whole body with a timeout, so a lost wake-up fails the test.
 */
#include "p2p/async_test.h"
#include "p2p/echo.h"

namespace velmorak::p2p {
namespace {

using test::connect_pair;
using test::numbered_bytes;
using test::read_to_end;
using test::write_and_finish;

// What the host allows its viewers.
constexpr TransportConfig kNarrow{.max_bidi_streams = 1,
                                  .stream_receive_window = 65536,
                                  .receive_window = 65536,
                                  .datagram_receive_buffer = 2048};

// Whatever `from` could send before has arrived when this ends.
Task<> round_trip(Connection from, Connection to) {
  co_await from.send_datagram(Bytes(1));
  co_await to.read_datagram();
  co_await to.send_datagram(Bytes(1));
  co_await from.read_datagram();
}

ASYNC_TEST(Connection, StreamsCarryMoreThanTheirWindowBothWays) {
  const auto pair = co_await connect_pair(kNarrow);
  // 3 MiB is 48 times the 65,536-byte window, so the server has to grant the client new credit
  // again and again.
  const Bytes sent = numbered_bytes(3 << 20);
  const auto opened = co_await pair.client.open_bi();
  // Spawned and not awaited: the writer cannot finish until somebody reads, and the reading starts
  // further down.
  const Job there = spawn(write_and_finish(opened->send, sent));
  const auto accepted = co_await pair.server.accept_bi();
  const Job back = spawn(write_and_finish(accepted->send, sent));

  const auto at_server = co_await read_to_end(accepted->recv);
  const auto at_client = co_await read_to_end(opened->recv);
  EXPECT_TRUE(at_server == sent);
  EXPECT_TRUE(at_client == sent);
}

ASYNC_TEST(Connection, AWriterWaitsForAReaderThatDoesNotRead) {
  const auto pair = co_await connect_pair(kNarrow);
  const auto opened = co_await pair.client.open_bi();
  // One byte more than the window, so the last byte cannot leave before the server reads.
  const Job writer = spawn(write_and_finish(opened->send, Bytes(65537)));
  auto accepted = co_await pair.server.accept_bi();
  // After the round trip all that the window allowed has arrived, so a writer still running is
  // held up by the missing credit and not by a slow start.
  co_await round_trip(pair.client, pair.server);
  EXPECT_TRUE(writer.running());

  const auto first = co_await accepted->recv.read_chunk(10);
  EXPECT_EQ(first->size(), 10u);
  const auto rest = co_await read_to_end(accepted->recv);
  // 65,537 bytes less the 10 already read.
  EXPECT_EQ(rest->size(), 65527u);
}

ASYNC_TEST(Connection, ASecondStreamWaitsUntilTheFirstHasEnded) {
  const auto pair = co_await connect_pair(kNarrow);
  const auto opened = co_await pair.client.open_bi();
  co_await write_and_finish(opened->send, Bytes(1));
  const auto accepted = co_await pair.server.accept_bi();
  // Index 1 means that the round trip won: with one stream allowed and still open, open_bi had no
  // answer in that time.
  const auto too_early = co_await race(pair.client.open_bi(), round_trip(pair.client, pair.server));
  EXPECT_EQ(too_early.index(), 1u);

  // A stream gives its place back only when both directions are over, so the server finishes its
  // own half and reads the client's to the end.
  co_await write_and_finish(accepted->send, Bytes());
  co_await read_to_end(accepted->recv);
  const auto second = co_await pair.client.open_bi();
  EXPECT_TRUE(second);
}

ASYNC_TEST(Connection, AKeyFrameArrivesWholeAndAControlMessageOvertakesIt) {
  const auto pair = co_await connect_pair(kNarrow);
  auto opened = co_await pair.client.open_bi();
  co_await write_and_finish(opened->send, Bytes(1));
  auto accepted = co_await pair.server.accept_bi();

  const std::size_t capacity = pair.server.datagram_send_space();
  // The datagrams come to 204,600 bytes, and the space checked next shows that all of them are
  // still queued when the stream's byte is written.
  for (std::uint8_t i = 0; i < 186; ++i) co_await pair.server.send_datagram(Bytes(1100, i));
  EXPECT_EQ(pair.server.datagram_send_space(), capacity - 186 * 1100);
  co_await write_and_finish(accepted->send, Bytes(1));

  // Index 0 means that the byte, though written last, reached the client before the datagram queue
  // had drained.
  const auto first =
      co_await race(opened->recv.read_chunk(1), pair.server.wait_for_datagram_send_space(capacity));
  EXPECT_EQ(first.index(), 0u);
  for (std::uint8_t i = 0; i < 186; ++i) {
    const auto datagram = co_await pair.client.read_datagram();
    EXPECT_TRUE(datagram == Bytes(1100, i));
  }
}

ASYNC_TEST(Connection, DatagramsKeepToTheLimitsOfThePathAndOfThePeer) {
  // The second configuration is the client's. With no receive buffer it takes no datagrams, so the
  // server has no size to offer, while the client can still send.
  const auto pair = co_await connect_pair(kNarrow, TransportConfig{.datagram_receive_buffer = 0});
  EXPECT_EQ(pair.server.max_datagram_size(), std::nullopt);
  const auto unwanted = co_await pair.server.send_datagram(Bytes(1));
  EXPECT_EQ(kind_of(unwanted), Kind::DatagramsDisabled);

  const std::size_t largest = pair.client.max_datagram_size().value();
  EXPECT_GE(largest, 1100u);
  const auto too_large = co_await pair.client.send_datagram(Bytes(largest + 1));
  EXPECT_EQ(kind_of(too_large), Kind::DatagramTooLarge);

  // The server has room for one of these, and nobody reads until all have arrived.
  for (std::uint8_t i = 1; i <= 3; ++i) co_await pair.client.send_datagram(Bytes(largest, i));
  // No queue has this much space, so the wait is for an empty one; closing sooner could discard
  // datagrams that have not left.
  co_await pair.client.wait_for_datagram_send_space(SIZE_MAX);
  pair.client.close(0);
  co_await pair.server.closed();
  const auto newest = co_await pair.server.read_datagram();
  // The buffer of 2048 bytes holds one datagram of 1100 or more but not two, so the newest pushes
  // out the older ones. It can still be read after the close, and only then does the error show.
  EXPECT_TRUE(newest == Bytes(largest, 3));
  const auto none = co_await pair.server.read_datagram();
  EXPECT_EQ(kind_of(none), Kind::ClosedByPeer);
}

ASYNC_TEST(Connection, WhatWasWrittenArrivesAheadOfTheCloseCode) {
  const auto pair = co_await connect_pair();
  auto opened = co_await pair.client.open_bi();
  const Bytes sent = numbered_bytes(50'000);
  co_await opened->send.write_all(sent);
  pair.client.close(7);
  // The first close counts, so the peer must see 7.
  pair.client.close(8);
  const auto late = co_await opened->send.write_all(sent);
  EXPECT_EQ(kind_of(late), Kind::ClosedLocally);

  const ConnectionError reason = co_await pair.server.closed();
  EXPECT_EQ(reason.kind, Kind::ClosedByPeer);
  EXPECT_EQ(reason.code, 7u);
  auto accepted = co_await pair.server.accept_bi();
  const auto received = co_await accepted->recv.read_chunk(1 << 20);
  EXPECT_TRUE(received == sent);
  // The stream was never finished, so after its data comes the reason for the close and not a
  // normal end.
  const auto after = co_await accepted->recv.read_chunk(1);
  EXPECT_EQ(kind_of(after), Kind::ClosedByPeer);
}

ASYNC_TEST(Connection, ItClosesWithItsLastStreamThoughThatTakesTheEndpointAlong) {
  // Held in an optional so that the test can drop the client's connection and the endpoints while
  // the copy in server and the opened stream live on.
  std::optional pair = co_await connect_pair();
  const Connection server = pair->server;
  std::optional opened = co_await pair->client.open_bi();
  pair.reset();
  co_await write_and_finish((*opened)->send, Bytes(5));
  const auto accepted = co_await server.accept_bi();
  EXPECT_TRUE(accepted);

  // Nothing on the client's side refers to the connection after this, which closes it with code 0
  // though nobody called close.
  opened.reset();
  const ConnectionError reason = co_await server.closed();
  EXPECT_EQ(reason.kind, Kind::ClosedByPeer);
  EXPECT_EQ(reason.code, 0u);
}

}  // namespace
}  // namespace velmorak::p2p
