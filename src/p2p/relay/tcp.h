#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <vector>

#include "base/ip_address.h"
#include "base/result.h"
#include "base/task.h"

namespace velmorak::p2p::relay {

using TcpSocket = boost::asio::ip::tcp::socket;

// The addresses of a host name or an address in text form, in the system's order of preference.
Task<Result<std::vector<IpAddress>>> resolve_host(std::string host);

// Gives each address a short head start on the next, and takes the first that answers.
Task<Result<TcpSocket>> connect_tcp(std::vector<IpAddress> addresses, std::uint16_t port);

// Makes writes wait while the system holds more than a little that it has not yet sent.
void limit_unsent_data(TcpSocket& socket);

// Whether a connected socket can move to the io_context of another thread. Not on Windows, which
// binds a socket to the completion port of its first for good (Wine has no way out of it).
[[nodiscard]] bool sockets_change_threads();

// The same connection on the io_context `io`, whose thread may then use it, in non-blocking mode.
// Only while nothing is under way on `socket`, which is closed afterwards, whatever the outcome.
Result<TcpSocket> move_socket(TcpSocket& socket, boost::asio::io_context& io);

}  // namespace velmorak::p2p::relay
