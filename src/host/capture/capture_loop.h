#pragma once

#include "host/capture/screen.h"
#include "host/capture/stream_dump.h"
#include "host/video/frame_sink.h"

namespace velmorak::host {

// Captures, encodes and queues the screen's images until the sink stops or something fails.
VideoResult<> capture_loop(Screen& screen, FrameSink& sink, StreamDump& dump);

}  // namespace velmorak::host
