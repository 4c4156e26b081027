/*
 * Moves an open TCP socket to another io_context by releasing its descriptor from the old one and
 * assigning it to a new socket object.
 */
#include <boost/asio/detail/socket_ops.hpp>
#include <boost/asio/io_context.hpp>

#include "p2p/relay/tcp.h"

namespace velmorak::p2p::relay {

namespace asio = boost::asio;
using boost::system::error_code;

bool sockets_change_threads() { return true; }

Result<TcpSocket> move_socket(TcpSocket& socket, asio::io_context& io) {
  error_code error;
  // Must come before the release, after which the old socket has no descriptor to ask.
  const auto protocol = socket.local_endpoint(error).protocol();
  if (error) return fail("{}", error.message());
  const TcpSocket::native_handle_type descriptor = socket.release(error);
  if (error) return fail("cannot release the socket: {}", error.message());
  TcpSocket moved(io);
  moved.assign(protocol, descriptor, error);
  if (error) {
    // Neither socket owns the descriptor after a failed assign, so it is closed by hand.
    asio::detail::socket_ops::state_type state = 0;
    error_code ignored;
    asio::detail::socket_ops::close(descriptor, state, true, ignored);
    return fail("cannot take over the socket: {}", error.message());
  }
  // The descriptor is still non-blocking, but Asio would not know, and wait for it.
  moved.non_blocking(true, error);
  if (error) return fail("{}", error.message());
  return moved;
}

}  // namespace velmorak::p2p::relay
