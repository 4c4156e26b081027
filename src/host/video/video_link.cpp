#include "host/video/video_link.h"

#include <utility>

#include "base/log.h"

namespace velmorak::host {
namespace {

constexpr Logger kLog{"velmorak_host::net"};

std::string milliseconds(Duration duration, int decimals) {
  return fmt::format("{:.{}f}", duration / 1.0ms, decimals);
}

}  // namespace

VideoLink::VideoLink(p2p::Connection connection)
    : connection_(std::move(connection)), datagram_capacity_(connection_.datagram_send_space()) {}

Result<std::vector<Bytes>, proto::FragmentError> VideoLink::fragment(ByteView frame,
                                                                     std::size_t limit) {
  auto fragments = proto::fragment_message(frame, state_->datagram_ids, limit);
  if (fragments) ++state_->datagram_ids;
  return fragments;
}

std::optional<Bitrate> VideoLink::on_video_rate(std::uint64_t dropped, std::uint64_t sent_bytes) {
  const auto path = connection_.selected_path();
  if (!path) return std::nullopt;

  const auto rate = state_->rate.update(Clock::now(), path->rtt, dropped, sent_bytes);
  if (rate) {
    kLog.debug("video rate", field("kbit_s", *rate / 1000),
               field("queue_ms", milliseconds(state_->rate.queuing_delay(), 0)),
               field("rtt_ms", milliseconds(path->rtt, 1)), field("dropped_video", dropped));
  }
  return rate;
}

}  // namespace velmorak::host
