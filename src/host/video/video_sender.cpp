#include "host/video/video_sender.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "host/net/net_error.h"

namespace velmorak::host {
namespace {

using Failure = p2p::ConnectionError::Kind;

constexpr Logger kLog{"velmorak_host::video"};

constexpr std::size_t kLargestDatagram = 1100;
// What QUIC has taken cannot be dropped any more, so the backlog stays in the frame queue.
constexpr std::size_t kSendBufferAllowance = 24 * 1024;

Task<p2p::ConnectionResult<>> send_fragments(const VideoLink& link, std::vector<Bytes> fragments) {
  const std::size_t capacity = link.datagram_capacity();
  const std::size_t wanted_space = capacity - std::min(capacity, kSendBufferAllowance);
  for (Bytes& fragment : fragments) {
    co_await link.connection().wait_for_datagram_send_space(wanted_space);
    const auto sent = co_await link.connection().send_datagram(std::move(fragment));
    if (sent) continue;
    // The path has changed under this frame. The next one is cut to fit.
    if (sent.error().kind == Failure::DatagramTooLarge) break;
    co_return sent;
  }
  co_return {};
}

Task<p2p::ConnectionResult<>> send_frame(VideoLink& link, FrameQueue& queue, ByteView frame) {
  const auto largest = link.connection().max_datagram_size();
  if (!largest) co_return std::unexpected(p2p::ConnectionError{Failure::DatagramsDisabled});

  auto fragments = link.fragment(frame, std::min(*largest, kLargestDatagram));
  if (!fragments) {
    kLog.warn("skipping a video frame: {}", fragments.error());
    queue.note_skipped();
    co_return {};
  }
  co_return co_await send_fragments(link, *std::move(fragments));
}

}  // namespace

Task<> video_sender_task(VideoLink link, std::shared_ptr<VideoShared> shared) {
  for (;;) {
    std::optional<Bytes> frame;
    co_await shared->wake.until([&] { return (frame = shared->queue.pop()).has_value(); });

    const auto sent = co_await send_frame(link, shared->queue, *frame);
    if (!sent) {
      const NetError error(NetError::Kind::Datagram, sent.error());
      kLog.info("video send failed: {}", error);
      shared->send_notice(
          {.text = fmt::format("The PC's video stopped: {}", error), .keep_display = true});
      co_return;
    }
    if (const auto dropped = shared->queue.check_caught_up()) {
      kLog.info("video caught up after drops, forcing a keyframe", field("dropped", *dropped));
      shared->force_keyframe = true;
    }
  }
}

}  // namespace velmorak::host
