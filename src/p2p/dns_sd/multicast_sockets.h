#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "os/adapters.h"
#include "p2p/dns_sd/interface.h"

namespace velmorak::p2p::dns_sd {

// The mDNS port for IPv4 and IPv6, shared with the machine's other responders, and a port of
// its own for one-shot queries. It hears only senders on a local link. It belongs to its runtime's
// thread.
class MulticastSockets {
 public:
  using Handler =
      std::function<void(const Message& message, InterfaceIndex via, const SocketAddress& sender)>;

  explicit MulticastSockets(Handler on_message);
  MulticastSockets(const MulticastSockets&) = delete;
  MulticastSockets& operator=(const MulticastSockets&) = delete;
  ~MulticastSockets();

  // Opens the sockets for the machine's present interfaces, unless they are open for just those.
  // Says whether it did. Fails when neither family can be opened.
  Result<bool> refresh();

  [[nodiscard]] Interfaces interfaces() const;
  void send(const Outgoing& outgoing);

 private:
  class Socket;

  void close();

  Handler on_message_;
  std::vector<os::InterfaceAddress> addresses_;
  // Shared with their pending reads.
  std::vector<std::shared_ptr<Socket>> sockets_;
};

}  // namespace velmorak::p2p::dns_sd
