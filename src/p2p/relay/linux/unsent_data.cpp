#include <netinet/tcp.h>

#include "p2p/relay/tcp.h"

namespace velmorak::p2p::relay {

// Left alone, Linux would take megabytes. Unlike a small send buffer, this limit does not count
// what is in flight, so it costs a long path no throughput.
void limit_unsent_data(TcpSocket& socket) {
  constexpr int kMostUnsent = 16 * 1024;
  setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kMostUnsent,
             sizeof(kMostUnsent));
}

}  // namespace velmorak::p2p::relay
