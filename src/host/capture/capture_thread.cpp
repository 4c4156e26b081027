#include "host/capture/capture_thread.h"

#include <utility>

#include "host/capture/capture_loop.h"
#include "host/capture/log.h"

namespace velmorak::host {
namespace {

VideoResult<> stream_screen(FrameSink& sink, StreamDump dump) {
  ASSIGN_OR_RETURN(const auto screen, open_screen());
  return capture_loop(*screen, sink, dump);
}

}  // namespace

CaptureBody video_thread_entry(std::optional<std::filesystem::path> dump_path) {
  return [dump_path = std::move(dump_path)](FrameSink& sink) {
    const auto streamed = stream_screen(sink, StreamDump(dump_path));
    if (streamed) return;
    kCaptureLog.error("video: {}", streamed.error(), field("display", sink.display_id()));
    sink.report_failure(streamed.error().message);
  };
}

}  // namespace velmorak::host
