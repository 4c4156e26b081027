/*
 * Sends back what arrives on a connection, and from the other end checks that it came back
 * unchanged. serve_echo accepts connections and starts echo for each, which runs one job for
 * datagrams and one more for every stream. is_echoed is the counterpart that opens a stream,
 * compares, and then tries a datagram.
 */
#include "p2p/echo.h"

#include "base/race.h"

namespace velmorak::test {

namespace {

Task<> echo_stream(p2p::BiStream stream) {
  for (;;) {
    const auto chunk = co_await stream.recv.read_chunk(1 << 16);
    // A failed read and an empty chunk both end the loop, and the sending side is finished either
    // way.
    if (!chunk || chunk->empty()) break;
    co_await stream.send.write_all(*chunk);
  }
  stream.send.finish();
}

Task<> echo_datagrams(p2p::Connection connection) {
  for (;;) {
    auto datagram = co_await connection.read_datagram();
    if (!datagram) co_return;
    co_await connection.send_datagram(*std::move(datagram));
  }
}

Task<> accept_and_echo(p2p::Incoming incoming) {
  const auto connection = co_await std::move(incoming).accept();
  if (connection) co_await echo(*connection);
}

}  // namespace

Bytes numbered_bytes(std::size_t size) {
  Bytes bytes(size);
  // Folding in the higher bytes of the index makes each block of 256 differ from its neighbour:
  // byte 0 is 0, but byte 256 is 0 ^ 1 = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i ^ i >> 8 ^ i >> 16);
  return bytes;
}

Task<> write_and_finish(p2p::SendStream stream, Bytes bytes) {
  co_await stream.write_all(bytes);
  stream.finish();
}

Task<> echo(p2p::Connection connection) {
  JobSet jobs;
  jobs.spawn(echo_datagrams(connection));
  for (;;) {
    const auto stream = co_await connection.accept_bi();
    if (!stream) co_return;
    jobs.spawn(echo_stream(*stream));
  }
}

Task<> serve_echo(p2p::Endpoint endpoint) {
  JobSet connections;
  for (;;) {
    auto incoming = co_await endpoint.accept();
    if (!incoming) co_return;
    if (incoming->is_validated()) {
      connections.spawn(accept_and_echo(*std::move(incoming)));
    } else {
      // The dialer comes back with a validated address, and is accepted then.
      std::move(*incoming).retry();
    }
  }
}

Task<bool> is_echoed(p2p::Connection connection, std::size_t size) {
  const auto stream = co_await connection.open_bi();
  if (!stream) co_return false;
  const Bytes sent = numbered_bytes(size);
  // Writing runs beside reading, because the echo returns while bytes are still being sent; a
  // large size could otherwise fill the buffers both ways and stall.
  const Job writer = spawn(write_and_finish(stream->send, sent));
  const auto received = co_await read_to_end(stream->recv);
  if (received != sent) co_return false;

  const Bytes datagram = numbered_bytes(1100);
  // Datagrams may be lost, so it is sent again after 200 ms without an answer. The loop has no
  // limit of its own; Node::is_echoed puts a timeout around it.
  for (;;) {
    co_await connection.send_datagram(datagram);
    const auto answer = co_await timeout(200ms, connection.read_datagram());
    if (answer) co_return *answer == datagram;
  }
}

}  // namespace velmorak::test
