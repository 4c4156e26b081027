#include "host/capture/stream_dump.h"

#include <utility>

#include "host/capture/log.h"
#include "os/environment.h"

namespace velmorak::host {

StreamDump::StreamDump(const std::optional<std::filesystem::path>& path) {
  if (!path) return;
  if (auto file = os::AppendFile::open(*path)) {
    file_ = *std::move(file);
  } else {
    kCaptureLog.error("--dump-h264 {}: {}", os::path_text(*path), file.error());
  }
}

void StreamDump::append(ByteView unit) {
  if (!file_) return;
  if (const auto written = file_->append(unit); !written) {
    kCaptureLog.error("--dump-h264: {}", written.error());
    file_.reset();
  }
}

}  // namespace velmorak::host
