#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "p2p/secret_key.h"
#include "proto/endpoint_addr.h"

namespace velmorak::p2p {

// Keeps one endpoint connected to one relay, reconnecting with back-off for as long as it lives.
// Like UDP, it promises no delivery. It belongs to the thread of the Runtime that created it.
class RelayClient {
 public:
  struct Options {
    proto::RelayUrl url;
    SecretKey secret_key;
    // A certificate authority to trust beside the system's, in PEM; usually empty.
    std::string authority_pem;
  };

  // Called from the event loop: never inside a method of the client, and never once it is gone.
  // They may use the client and destroy it. Any may be left empty.
  struct Callbacks {
    // The relay vouches for `sender`. The bytes last until the call returns.
    std::function<void(const proto::EndpointId& sender, ByteView packet)> on_packet;
    // True when the relay has accepted our key; false when a connection or an attempt has ended.
    std::function<void(bool connected)> on_status;
    // `has_room` was false and is true again.
    std::function<void()> on_room;
  };

  RelayClient(Options options, Callbacks callbacks);
  RelayClient(const RelayClient&) = delete;
  RelayClient& operator=(const RelayClient&) = delete;
  ~RelayClient();

  // Never waits. Drops the packet when there is no room or it is larger than 2,048 bytes. Packets
  // sent during an attempt to connect go out if it succeeds.
  void send(const proto::EndpointId& receiver, ByteView packet);

  // False while the connection is behind. A sender that then waits for `on_room` loses nothing
  // here, and keeps its backlog where its own congestion control can see it.
  [[nodiscard]] bool has_room() const;

  [[nodiscard]] bool connected() const;
  // What the relay's host name resolved to when it was last looked up.
  [[nodiscard]] const std::vector<IpAddress>& server_addresses() const;

  // For when the machine's network has changed: cuts a back-off short, or makes sure soon that the
  // connection still works.
  void check_connection();

 private:
  class Link;

  std::shared_ptr<Link> link_;
};

}  // namespace velmorak::p2p
