/*
 * Sends JSON texts to the web view and counts them in the backlog. The public methods share
 * post_json_to_page, which refuses when the backlog is full, and they log its error instead of
 * returning it.
 */
#include "app/page/page_channel.h"

#include "app/app_log.h"
#include "app/page/page_events.h"

namespace velmorak::app {

void PageChannel::post_to_page(std::string json) {
  if (const auto posted = post_json_to_page(std::move(json)); !posted) {
    kAppLog.warn("posting to the page: {}", posted.error());
  }
}

void PageChannel::post_ping() {
  if (const auto posted = post_json_to_page(ping_json()); !posted) {
    kAppLog.warn("pinging the page: {}", posted.error());
  }
}

void PageChannel::post_video_frame(std::uint64_t handed_micros, ByteView access_unit) {
  // Asked before the JSON is built, so a dropped frame costs no base64 work.
  if (!backlog_.admit_video(access_unit)) return;
  if (const auto posted = post_json_to_page(video_frame_json(handed_micros, access_unit));
      !posted) {
    kAppLog.warn("posting a frame to the page: {}", posted.error());
  }
}

Result<> PageChannel::post_json_to_page(std::string json) {
  if (backlog_.is_full()) return fail("the page has stopped taking messages");
  // Read now, because the move below may empty the string.
  const std::size_t size = json.size();
  RETURN_IF_ERROR(web_view_.post_json(std::move(json)));
  // Reached only if the post succeeded; the mark itself is not counted.
  if (const auto mark = backlog_.posted(size)) return web_view_.post_json(mark_json(*mark));
  return {};
}

}  // namespace velmorak::app
