#pragma once

#include <cstdint>
#include <memory>

#include "base/task.h"
#include "host/video/capture_runner.h"
#include "host/video/video_link.h"
#include "host/video/video_shared.h"

// A pipeline streams one display to one viewer:
//
//   capture thread --> FrameQueue --> sending task --> datagrams
//         ^                | drops                         | round-trip time
//         +---- bit rate --+-------- rate feedback <-------+

namespace velmorak::host {

// A running pipeline, which stops when this is destroyed. Belongs to the runtime's thread.
class StreamGuard {
 public:
  StreamGuard(StreamGuard&&) noexcept;
  StreamGuard& operator=(StreamGuard&&) noexcept;
  ~StreamGuard();

  [[nodiscard]] std::uint32_t display_id() const;
  void request_keyframe();

  // Ends when the pipeline has failed, and may be cancelled and awaited again until then.
  Task<StreamNotice> notice();

 private:
  friend StreamGuard start_video_pipeline(std::uint32_t, const VideoLink&, CaptureRunner&);
  struct Pipeline;

  explicit StreamGuard(std::unique_ptr<Pipeline> pipeline);

  std::unique_ptr<Pipeline> pipeline_;
};

// Never fails: a pipeline that cannot start says so in its notice.
[[nodiscard]] StreamGuard start_video_pipeline(std::uint32_t display_id, const VideoLink& link,
                                               CaptureRunner& capture);

}  // namespace velmorak::host
