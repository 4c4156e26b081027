#pragma once

#include <deque>
#include <map>
#include <set>

#include "p2p/relay/frame.h"

namespace velmorak::relay {

// The frames that wait for one client, kept apart by sender, so that whoever floods the client
// loses his own packets and nobody else's. Senders take turns a packet at a time, in the order of
// their ids: a sender then waits for one packet of each other sender, however much they send.
// Every step is O(log n) in the number of senders, which strangers choose. It counts what the
// frames cost in memory, with their bookkeeping, so that tiny packets are no cheaper to hoard.
// Not thread-safe.
class FairQueue {
 public:
  // Beyond the payload: its allocation's header and rounding, and its place in a deque.
  static constexpr std::size_t kPacketCost = 64;
  // A sender's nodes in two trees, and the map and first block that a deque starts with.
  static constexpr std::size_t kSenderCost = 1024;

  void push(const proto::EndpointId& sender, ByteView payload);
  // Of the Pongs that are due, one is enough.
  void push_pong() { pong_due_ = true; }

  // Drops the oldest packet of the sender that holds the most. The queue holds a packet.
  void drop();
  // The next message, as full as the frames allow. The queue is not empty.
  Bytes pop();

  [[nodiscard]] bool empty() const { return senders_.empty() && !pong_due_; }
  [[nodiscard]] bool holds_packets() const { return !senders_.empty(); }
  // In bytes of memory.
  [[nodiscard]] std::size_t cost() const { return cost_; }

 private:
  struct Sender {
    std::deque<Bytes> payloads;
    std::size_t cost = 0;
  };
  using Senders = std::map<proto::EndpointId, Sender>;

  void remove_oldest(Senders::iterator sender);

  // Trees, because strangers choose the keys.
  Senders senders_;
  std::set<std::pair<std::size_t, proto::EndpointId>> by_cost_;
  // Whose turn was last; the next one is the following id.
  std::optional<proto::EndpointId> last_turn_;
  bool pong_due_ = false;
  std::size_t cost_ = 0;
  std::size_t frame_bytes_ = 0;
};

}  // namespace velmorak::relay
