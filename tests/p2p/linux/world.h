#pragma once

#include <optional>

#include "base/runtime.h"
#include "p2p/address_discovery.h"
#include "p2p/echo.h"
#include "support/internet.h"
#include "support/test_relay.h"

namespace velmorak::test {

// An Internet with a relay and its address discovery on the backbone.
class World : public Internet {
 public:
  explicit World(const IpAddress& server = kServerV4);
  ~World();

  TestRelay& relay() { return *relay_; }
  [[nodiscard]] p2p::RelayMode relay_mode() const;

  const NetworkNamespace& add_site(Router kind) { return add_machine(add_router(kind)); }

 private:
  std::optional<TestRelay> relay_;
  std::optional<Runtime> runtime_;
  std::optional<p2p::AddressDiscoveryServer> discovery_;
};

// An endpoint on one of a World's machines, with a thread of its own, driven from another.
class Node {
 public:
  Node(const World& world, const NetworkNamespace& machine, std::uint8_t key);
  ~Node();

  // Waits for the home relay, starts to echo, and returns what a ticket would hold.
  proto::EndpointAddr serve();

  [[nodiscard]] bool dial(const proto::EndpointAddr& peer);
  [[nodiscard]] bool is_echoed(std::size_t size = 100'000);
  // Keeps datagrams going at about the rate of a video.
  void start_streaming();

  // Of the last connection that it has dialed or accepted.
  [[nodiscard]] bool is_direct();
  [[nodiscard]] bool is_relayed();

 private:
  Task<> accept_and_echo();
  template <class Address>
  bool path_is();

  std::optional<Runtime> runtime_;
  std::optional<p2p::Endpoint> endpoint_;
  std::optional<p2p::Connection> connection_;
  Job job_;
};

}  // namespace velmorak::test
