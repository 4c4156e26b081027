/*
 * Sends several packets to one destination with a single system call, by giving the kernel their
 * joined bytes and the size at which to cut them.
 */
#include "p2p/transport/udp_system.h"

#include <netinet/udp.h>
#include <sys/socket.h>

#include <cstring>

namespace velmorak::p2p {

using boost::asio::ip::udp;

// Linux reports them only on connected sockets.
void ignore_icmp_errors(udp::socket&) {}

// With 2900 bytes and a `packet_size` of 1200, packets of 1200, 1200 and 500 bytes leave. The size
// must fit into 16 bits. Failure, such as a full send buffer, gives false at once instead of
// waiting.
bool send_at_once(udp::socket& socket, const udp::endpoint& destination, ByteView packets,
                  std::size_t packet_size) {
  const auto segment = static_cast<std::uint16_t>(packet_size);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof segment)] = {};
  iovec payload{const_cast<std::uint8_t*>(packets.data()), packets.size()};
  msghdr message{.msg_name = const_cast<sockaddr*>(destination.data()),
                 .msg_namelen = static_cast<socklen_t>(destination.size()),
                 .msg_iov = &payload,
                 .msg_iovlen = 1,
                 .msg_control = control,
                 .msg_controllen = sizeof control};
  cmsghdr* option = CMSG_FIRSTHDR(&message);
  option->cmsg_level = SOL_UDP;
  option->cmsg_type = UDP_SEGMENT;
  option->cmsg_len = CMSG_LEN(sizeof segment);
  std::memcpy(CMSG_DATA(option), &segment, sizeof segment);
  return sendmsg(socket.native_handle(), &message, MSG_DONTWAIT) >= 0;
}

}  // namespace velmorak::p2p
