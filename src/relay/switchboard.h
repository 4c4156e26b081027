#pragma once

#include <map>
#include <vector>

#include "base/notifier.h"
#include "p2p/relay/frame.h"

namespace velmorak::relay {

// Knows who is logged in, and puts each packet into its receiver's queue. It never waits for
// anyone. It does no I/O and belongs to one thread.
class Switchboard {
 public:
  // Room for the burst of a key frame.
  static constexpr std::size_t kMostQueued = 256 * 1024;

  // One logged-in connection, reachable for as long as this lives. Of several with the same id the
  // newest gets the packets: the others are most likely dead, and if not they would only come back.
  class Line {
   public:
    Line(Switchboard& board, const proto::EndpointId& id);
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line();

    // Acts on a frame from the client. Fails for one that a logged-in client does not send.
    Result<> handle(const p2p::relay::Frame& frame);

    // The next message for the client.
    Task<Bytes> next_message();

   private:
    void enqueue(const p2p::relay::Frame& frame);

    Switchboard& board_;
    const proto::EndpointId id_;
    p2p::relay::FrameQueue queue_;
    Notifier queued_;
  };

 private:
  // A tree, because strangers choose the keys. Oldest line first.
  std::map<proto::EndpointId, std::vector<Line*>> lines_;
};

}  // namespace velmorak::relay
