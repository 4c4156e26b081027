/*
 * Reports that sockets stay on their thread here, and closes any socket that is asked to move.
 */
#include "p2p/relay/tcp.h"

namespace velmorak::p2p::relay {

bool sockets_change_threads() { return false; }

Result<TcpSocket> move_socket(TcpSocket& socket, boost::asio::io_context&) {
  boost::system::error_code ignored;
  socket.close(ignored);
  return fail("a socket cannot change threads here");
}

}  // namespace velmorak::p2p::relay
