#include "host/video/pipeline.h"

#include <utility>

#include "base/log.h"
#include "base/race.h"
#include "base/runtime.h"
#include "host/video/video_sender.h"

namespace velmorak::host {
namespace {

constexpr Logger kLog{"velmorak_host::video"};

constexpr Duration kFeedbackPeriod = 100ms;

Task<> rate_feedback_task(VideoLink link, std::shared_ptr<VideoShared> shared) {
  for (Instant tick = Clock::now();;) {
    tick += kFeedbackPeriod;
    co_await sleep_until(tick);
    if (!shared->encoder_running) continue;
    if (shared->bitrate_fixed) co_return;
    const std::uint64_t dropped = shared->queue.take_feedback_drops();
    if (const auto rate = link.on_video_rate(dropped, shared->sent_bytes.exchange(0))) {
      shared->bitrate = *rate;
    }
  }
}

}  // namespace

struct StreamGuard::Pipeline {
  ~Pipeline() {
    shared->stop = true;
    kLog.info("stopped streaming", field("display", display_id));
  }

  std::uint32_t display_id;
  std::shared_ptr<VideoShared> shared;
  Receiver<StreamNotice> notice;
  Job feedback_task;
  Job sender_task;
};

StreamGuard::StreamGuard(std::unique_ptr<Pipeline> pipeline) : pipeline_(std::move(pipeline)) {}
StreamGuard::StreamGuard(StreamGuard&&) noexcept = default;
StreamGuard& StreamGuard::operator=(StreamGuard&&) noexcept = default;
StreamGuard::~StreamGuard() = default;

std::uint32_t StreamGuard::display_id() const { return pipeline_->display_id; }

void StreamGuard::request_keyframe() { pipeline_->shared->force_keyframe = true; }

Task<StreamNotice> StreamGuard::notice() {
  auto notice = co_await pipeline_->notice.receive();
  if (!notice) co_await never();
  co_return *std::move(notice);
}

StreamGuard start_video_pipeline(std::uint32_t display_id, const VideoLink& link,
                                 CaptureRunner& capture) {
  auto [notice_sender, notice] = oneshot<StreamNotice>();
  auto shared = std::make_shared<VideoShared>(link.current_bitrate(), std::move(notice_sender));

  if (const auto started = capture.start(shared, display_id); !started) {
    kLog.error("starting the capture thread: {}", started.error());
    shared->send_notice(StreamNotice::cannot_stream(started.error().text, false));
  }
  kLog.info("streaming", field("display", display_id));
  return StreamGuard(std::make_unique<StreamGuard::Pipeline>(
      display_id, shared, std::move(notice), spawn(rate_feedback_task(link, shared)),
      spawn(video_sender_task(link, shared))));
}

}  // namespace velmorak::host
