#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/video/bitrate_controller.h"
#include "p2p/connection.h"
#include "proto/fragment.h"

namespace velmorak::host {

// What a viewer's connection keeps for its video from one pipeline to the next. Make it once for
// each connection, before any datagram is sent; copies share its state. Belongs to the runtime's
// thread.
class VideoLink {
 public:
  explicit VideoLink(p2p::Connection connection);

  [[nodiscard]] const p2p::Connection& connection() const { return connection_; }
  // The size of the connection's datagram send buffer.
  [[nodiscard]] std::size_t datagram_capacity() const { return datagram_capacity_; }

  // Cuts a frame into datagrams under the connection's next message id, which a failure leaves
  // free.
  Result<std::vector<Bytes>, proto::FragmentError> fragment(ByteView frame, std::size_t limit);

  [[nodiscard]] Bitrate current_bitrate() const { return state_->rate.current(); }
  // Gives the controller a sample of the connection as it is now, with the frames dropped and the
  // bytes of video sent since the last. Returns the rate if it changed.
  std::optional<Bitrate> on_video_rate(std::uint64_t dropped, std::uint64_t sent_bytes);

 private:
  struct State {
    std::uint32_t datagram_ids = 0;
    BitrateController rate;
  };

  p2p::Connection connection_;
  std::size_t datagram_capacity_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace velmorak::host
