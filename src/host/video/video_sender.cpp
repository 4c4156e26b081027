#include "host/video/video_sender.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "base/log.h"
#include "base/race.h"
#include "host/net/net_error.h"

namespace velmorak::host {
namespace {

using Failure = p2p::ConnectionError::Kind;

constexpr Logger kLog{"velmorak_host::video"};

constexpr std::size_t kLargestDatagram = 1100;
// What QUIC has taken cannot be dropped any more, so the backlog stays in the frame queue.
constexpr std::size_t kSendBufferAllowance = 24 * 1024;
constexpr int kTailRepeats = 3;
constexpr Duration kTailInterval = 250ms;

// Counts what it sent in `sent_bytes`, for the rate feedback.
Task<p2p::ConnectionResult<>> send_fragments(const VideoLink& link, std::vector<Bytes> fragments,
                                             std::atomic<std::uint64_t>& sent_bytes) {
  const std::size_t capacity = link.datagram_capacity();
  const std::size_t wanted_space = capacity - std::min(capacity, kSendBufferAllowance);
  for (Bytes& fragment : fragments) {
    co_await link.connection().wait_for_datagram_send_space(wanted_space);
    const std::size_t size = fragment.size();
    const auto sent = co_await link.connection().send_datagram(std::move(fragment));
    if (sent) {
      sent_bytes += size;
      continue;
    }
    // The path has changed under this frame. The next one is cut to fit.
    if (sent.error().kind == Failure::DatagramTooLarge) break;
    co_return sent;
  }
  co_return {};
}

// Leaves the frame's last datagram in `tail`.
Task<p2p::ConnectionResult<>> send_frame(VideoLink& link, VideoShared& shared, ByteView frame,
                                         Bytes& tail) {
  const auto largest = link.connection().max_datagram_size();
  if (!largest) co_return std::unexpected(p2p::ConnectionError{Failure::DatagramsDisabled});

  auto fragments = link.fragment(frame, std::min(*largest, kLargestDatagram));
  if (!fragments) {
    kLog.warn("skipping a video frame: {}", fragments.error());
    shared.queue.note_skipped();
    co_return {};
  }
  tail = fragments->back();
  co_return co_await send_fragments(link, *std::move(fragments), shared.sent_bytes);
}

// A viewer learns of a lost frame from the next one, and a still screen has no next one. So the
// last datagram is said again a few times; a viewer that has it already ignores it.
Task<> repeat_tail(const VideoLink& link, const Bytes& tail) {
  for (int i = 0; i < kTailRepeats && !tail.empty(); ++i) {
    co_await sleep_for(kTailInterval);
    const auto sent = co_await link.connection().send_datagram(tail);
    if (!sent) break;
  }
  co_await never();
}

}  // namespace

Task<> video_sender_task(VideoLink link, std::shared_ptr<VideoShared> shared) {
  Bytes tail;
  for (;;) {
    std::optional<Bytes> frame;
    const auto popped = [&] { return (frame = shared->queue.pop()).has_value(); };
    co_await race(shared->wake.until(popped), repeat_tail(link, tail));

    const auto sent = co_await send_frame(link, *shared, *frame, tail);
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
