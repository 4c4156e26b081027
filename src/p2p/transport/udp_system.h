#pragma once

#include <boost/asio/ip/udp.hpp>

#include "base/bytes.h"

// What UdpSocket asks of the operating system beyond Asio.

namespace velmorak::p2p {

// Keeps an ICMP error about an earlier packet from failing a later receive.
void ignore_icmp_errors(boost::asio::ip::udp::socket& socket);

// Sends `packets`, cut every `packet_size` bytes, in one call. False when none of them was sent.
bool send_at_once(boost::asio::ip::udp::socket& socket,
                  const boost::asio::ip::udp::endpoint& destination, ByteView packets,
                  std::size_t packet_size);

}  // namespace velmorak::p2p
