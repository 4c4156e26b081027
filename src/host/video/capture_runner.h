#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "base/result.h"
#include "host/video/frame_sink.h"

namespace velmorak::host {

// Fills the sink until it is stopped. `host/capture/capture_thread.h` has the real one.
using CaptureBody = std::function<void(FrameSink& sink)>;

// Runs the capture threads of all of a host's pipelines, one after the other: Windows lets a
// process duplicate a display only once, so a new thread waits for the old one to let go. The
// runtime never waits for them, except in the destructor. Belongs to the runtime's thread.
class CaptureRunner {
 public:
  explicit CaptureRunner(CaptureBody body) : body_(std::move(body)) {}
  CaptureRunner(CaptureRunner&&) = default;
  // Stops the last thread and joins it.
  ~CaptureRunner();

  // Stops the thread before, if its pipeline has not done so yet.
  Result<> start(std::shared_ptr<VideoShared> shared, std::uint32_t display_id);

 private:
  void stop_last();

  CaptureBody body_;
  std::weak_ptr<VideoShared> last_shared_;
  std::shared_ptr<std::thread> last_thread_;
};

}  // namespace velmorak::host
