#pragma once

#include <filesystem>
#include <optional>

#include "host/video/capture_runner.h"

namespace velmorak::host {

// The body of a capture thread that streams the primary display, and appends the stream to
// `dump_path` when there is one.
CaptureBody video_thread_entry(std::optional<std::filesystem::path> dump_path);

}  // namespace velmorak::host
