#include "app/page/page_channel.h"

#include "app/app_log.h"
#include "app/page/page_events.h"

namespace velmorak::app {

void PageChannel::post_to_page(std::string json) {
  if (const auto posted = web_view_.post_json(std::move(json)); !posted) {
    kAppLog.warn("posting to the page: {}", posted.error());
  }
}

void PageChannel::post_ping() {
  if (const auto posted = web_view_.post_json(ping_json()); !posted) {
    kAppLog.warn("pinging the page: {}", posted.error());
  }
}

void PageChannel::post_video_frame(std::uint64_t handed_micros, ByteView access_unit) {
  if (!backlog_.admit(access_unit)) return;
  if (const auto posted = web_view_.post_json(video_frame_json(handed_micros, access_unit))) {
    backlog_.posted(handed_micros, access_unit.size());
  } else {
    kAppLog.warn("posting a frame to the page: {}", posted.error());
  }
}

}  // namespace velmorak::app
