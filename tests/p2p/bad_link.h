#pragma once

#include <functional>
#include <map>
#include <optional>
#include <random>

#include "p2p/alarm.h"
#include "p2p/transport/udp_socket.h"

namespace velmorak::test {

struct LinkConditions {
  double loss = 0;
  // One way. Jitter reorders.
  Duration delay{};
  Duration jitter{};
  // A bottleneck with a queue in front of it; 0 for none.
  double bits_per_second = 0;
  std::size_t queue_bytes = 0;
};

// A UDP forwarder between one client and a server, as bad as it is told to be in both directions.
// It belongs to the thread of the Runtime that created it.
class BadLink {
 public:
  BadLink(const SocketAddress& server, const LinkConditions& conditions);

  // For the client to dial.
  [[nodiscard]] const SocketAddress& address() const { return socket_.local_address(); }

  LinkConditions conditions;
  // Sees each packet before its fate is decided.
  std::function<void(const SocketAddress& destination, ByteView packet)> tap;

 private:
  void on_packet(const SocketAddress& source, ByteView packet);
  void deliver();

  SocketAddress server_;
  SocketAddress client_;
  std::map<SocketAddress, Instant> busy_until_;
  std::multimap<Instant, std::pair<SocketAddress, Bytes>> under_way_;
  std::mt19937 random_;
  p2p::UdpSocket socket_;
  p2p::Alarm alarm_{[this] { deliver(); }};
};

}  // namespace velmorak::test
