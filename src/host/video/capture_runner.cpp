#include "host/video/capture_runner.h"

#include <system_error>
#include <utility>

#include "base/thread.h"

namespace velmorak::host {

CaptureRunner::~CaptureRunner() {
  stop_last();
  if (last_thread_) last_thread_->join();
}

Result<> CaptureRunner::start(std::shared_ptr<VideoShared> shared, std::uint32_t display_id) {
  stop_last();
  last_shared_ = shared;
  auto run = [body = body_, previous = last_thread_,
              sink = FrameSink(std::move(shared), display_id)]() mutable {
    set_thread_name(fmt::format("video {}", sink.display_id()));
    if (previous) previous->join();
    if (!sink.stopped()) body(sink);
  };
  try {
    last_thread_ = std::make_shared<std::thread>(std::move(run));
  } catch (const std::system_error& error) {
    return fail("{}", error.what());
  }
  return {};
}

void CaptureRunner::stop_last() {
  if (const auto shared = last_shared_.lock()) shared->stop = true;
}

}  // namespace velmorak::host
