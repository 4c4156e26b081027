#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/video/capture_runner.h"
#include "proto/message.h"

namespace velmorak::host {

// The real capture thread, with the test in the place of the sending task.
class RunningCapture {
 public:
  explicit RunningCapture(Bitrate bitrate = BitrateController::kInitial,
                          std::optional<std::filesystem::path> dump_path = {});

  VideoShared& shared() { return *shared_; }

  // Every frame so far, and their data as one stream.
  const std::vector<proto::VideoFrame>& frames();
  std::string stream();

  [[nodiscard]] bool wait_for_frames(std::size_t count);
  // Nothing when the capture does not fail in time.
  std::optional<StreamNotice> wait_for_notice();

  // Returns when the thread has ended.
  void stop() { runner_.reset(); }

 private:
  std::pair<OneShotSender<StreamNotice>, Receiver<StreamNotice>> notice_ = oneshot<StreamNotice>();
  std::shared_ptr<VideoShared> shared_;
  std::vector<proto::VideoFrame> frames_;
  std::optional<CaptureRunner> runner_;
};

}  // namespace velmorak::host
