#pragma once

#include <filesystem>
#include <optional>

#include "base/bytes.h"
#include "os/file.h"

namespace velmorak::host {

// The file of `--dump-h264`. Trouble with it is logged and ends the dumping, never the stream.
// Belongs to the capture thread.
class StreamDump {
 public:
  explicit StreamDump(const std::optional<std::filesystem::path>& path);

  void append(ByteView unit);

 private:
  std::optional<os::AppendFile> file_;
};

}  // namespace velmorak::host
