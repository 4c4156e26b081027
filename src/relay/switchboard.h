#pragma once

#include <map>
#include <set>
#include <vector>

#include "base/notifier.h"
#include "relay/fair_queue.h"
#include "relay/limits.h"

namespace velmorak::relay {

// Knows who is logged in, and puts each packet into its receiver's queue. It never waits for
// anyone. The queues together cost at most `Limits::queued_bytes`: when they would cost more, the
// largest gives way, so that a flood shrinks the flooded queues and leaves the short ones alone.
// It does no I/O and belongs to one thread.
class Switchboard {
 public:
  // Room for the burst of a key frame.
  static constexpr std::size_t kMostQueued = 256 * 1024;

  explicit Switchboard(std::size_t most_queued_in_all = Limits().queued_bytes)
      : most_queued_in_all_(most_queued_in_all) {}

  // What the queues cost in memory now.
  [[nodiscard]] std::size_t queued_bytes() const { return queued_bytes_; }

  // One logged-in connection, reachable for as long as this lives. Of several with the same id the
  // newest gets the packets: the others are most likely dead, and if not they would only come back.
  // Its packets take their turns in others' queues with those of its `network`, the IPv4 address or
  // IPv6 /64 that it connects from.
  class Line {
   public:
    Line(Switchboard& board, const proto::EndpointId& id, const IpAddress& network);
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line();

    // Acts on a frame from the client. Fails for one that a logged-in client does not send, and
    // when memory has run out.
    Result<> handle(const p2p::relay::Frame& frame);

    // The next message for the client, or memory has run out.
    Task<Result<Bytes>> next_message();

   private:
    friend class Switchboard;

    void enqueue(const IpAddress& network, const proto::EndpointId& sender, ByteView payload);
    void enqueue_pong();

    Switchboard& board_;
    const proto::EndpointId id_;
    const IpAddress network_;
    FairQueue queue_;
    // What the board knows of the queue's cost.
    std::size_t counted_ = 0;
    Notifier queued_;
  };

 private:
  // After `line`'s queue changed.
  void recount(Line& line);
  void shrink_to_bound();

  const std::size_t most_queued_in_all_;
  std::size_t queued_bytes_ = 0;
  // A tree, because strangers choose the keys. Oldest line first.
  std::map<proto::EndpointId, std::vector<Line*>> lines_;
  // The lines with packets, the largest queue last.
  std::set<std::pair<std::size_t, Line*>> by_cost_;
};

}  // namespace velmorak::relay
