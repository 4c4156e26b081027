#pragma once

#include <deque>
#include <map>
#include <set>

#include "base/ip_address.h"
#include "p2p/relay/frame.h"

namespace velmorak::relay {

// The frames that wait for one client, kept apart by the network that sent them (an IPv4 address,
// an IPv6 /64) and within it by sender, so that whoever floods the client loses his own packets
// and nobody else's. Networks take turns a packet at a time, in the order of their addresses, and
// within a network its senders take its turns in the order of their ids: a network then waits for
// one packet of each other network, however many ids it or they log in. Every step is O(log n) in
// the number of networks and senders, which strangers choose. It counts what the frames cost in
// memory, with their bookkeeping, so that tiny packets and many networks are no cheaper to hoard.
// Not thread-safe.
class FairQueue {
 public:
  // Beyond the payload: its allocation's header and rounding, and its place in a deque.
  static constexpr std::size_t kPacketCost = 64;
  // A sender's nodes in two trees, and the map and first block that a deque starts with.
  static constexpr std::size_t kSenderCost = 1024;
  // A network's nodes in two trees, which hold the headers of its own two.
  static constexpr std::size_t kNetworkCost = 512;

  void push(const IpAddress& network, const proto::EndpointId& sender, ByteView payload);
  // Of the Pongs that are due, one is enough.
  void push_pong() { pong_due_ = true; }

  // Drops the oldest packet of the heaviest sender of the network that holds the most. The queue
  // holds a packet.
  void drop();
  // The next message, as full as the frames allow. The queue is not empty.
  Bytes pop();

  [[nodiscard]] bool empty() const { return networks_.empty() && !pong_due_; }
  [[nodiscard]] bool holds_packets() const { return !networks_.empty(); }
  // In bytes of memory.
  [[nodiscard]] std::size_t cost() const { return cost_; }

 private:
  // Trees, because strangers choose the keys.
  template <class Key>
  using ByCost = std::set<std::pair<std::size_t, Key>>;

  struct Sender {
    std::deque<Bytes> payloads;
    std::size_t cost = 0;
  };
  using Senders = std::map<proto::EndpointId, Sender>;

  struct Network {
    Senders senders;
    ByCost<proto::EndpointId> by_cost;
    // Whose turn within the network was last; the next one is the following id.
    std::optional<proto::EndpointId> last_turn;
    std::size_t cost = kNetworkCost;
  };
  using Networks = std::map<IpAddress, Network>;

  void remove_oldest(Networks::iterator network, Senders::iterator sender);

  Networks networks_;
  ByCost<IpAddress> by_cost_;
  // Which network's turn was last; the next one is the following address.
  std::optional<IpAddress> last_turn_;
  bool pong_due_ = false;
  std::size_t cost_ = 0;
  std::size_t frame_bytes_ = 0;
};

}  // namespace velmorak::relay
