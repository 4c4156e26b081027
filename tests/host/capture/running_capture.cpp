#include "host/capture/running_capture.h"

#include "host/capture/capture_thread.h"
#include "proto/frame.h"
#include "support/wait.h"

namespace velmorak::host {

RunningCapture::RunningCapture(Bitrate bitrate, std::optional<std::filesystem::path> dump_path)
    : shared_(std::make_shared<VideoShared>(bitrate, std::move(notice_.first))),
      runner_(video_thread_entry(std::move(dump_path))) {
  runner_->start(shared_, 1).value();
}

const std::vector<proto::VideoFrame>& RunningCapture::frames() {
  while (const auto frame = shared_->queue.pop()) {
    frames_.push_back(std::get<proto::VideoFrame>(proto::decode_frame(*frame).value()));
  }
  if (shared_->queue.check_caught_up()) shared_->force_keyframe = true;
  return frames_;
}

std::string RunningCapture::stream() {
  std::string stream;
  for (const proto::VideoFrame& frame : frames()) stream += text_of(frame.data);
  return stream;
}

bool RunningCapture::wait_for_frames(std::size_t count) {
  return test::wait_until([&] { return frames().size() >= count; });
}

std::optional<StreamNotice> RunningCapture::wait_for_notice() {
  const auto notice = notice_.second.receive_blocking_until(Clock::now() + test::kPatience);
  return notice ? std::optional(*notice) : std::nullopt;
}

}  // namespace velmorak::host
