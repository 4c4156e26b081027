#include "p2p/transport/udp_system.h"

#include <mswsock.h>

namespace velmorak::p2p {

using boost::asio::ip::udp;

void ignore_icmp_errors(udp::socket& socket) {
  BOOL report = FALSE;
  DWORD returned = 0;
  WSAIoctl(socket.native_handle(), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned,
           nullptr, nullptr);
}

// Segmentation offload depends on the network driver here, and a video's rate does not need it.
bool send_at_once(udp::socket&, const udp::endpoint&, ByteView, std::size_t) { return false; }

}  // namespace velmorak::p2p
