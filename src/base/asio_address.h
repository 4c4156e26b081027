#pragma once

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/basic_endpoint.hpp>

#include "base/ip_address.h"

// For the few files that talk to sockets. An IPv6 scope id does not survive the way from Asio.

namespace velmorak {

inline IpAddress from_asio(const boost::asio::ip::address& address) {
  return address.is_v4() ? IpAddress::v4(address.to_v4().to_bytes())
                         : IpAddress::v6(address.to_v6().to_bytes());
}

template <class Protocol>
SocketAddress from_asio(const boost::asio::ip::basic_endpoint<Protocol>& endpoint) {
  return {from_asio(endpoint.address()), endpoint.port()};
}

inline boost::asio::ip::address to_asio(const IpAddress& address) {
  IpAddress::V6 b{};
  std::ranges::copy(address.bytes(), b.begin());
  if (address.is_v6()) return boost::asio::ip::address_v6(b);
  return boost::asio::ip::address_v4(IpAddress::V4{b[0], b[1], b[2], b[3]});
}

}  // namespace velmorak
