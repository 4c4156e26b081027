#include "p2p/relay/tcp.h"

namespace velmorak::p2p::relay {

// Windows sizes the send buffer to what the path holds, for as long as nobody sets a size.
void limit_unsent_data(TcpSocket&) {}

}  // namespace velmorak::p2p::relay
