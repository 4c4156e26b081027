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

}  // namespace velmorak::p2p::relay
