#pragma once

#include <string>

#include "base/result.h"

namespace velmorak::host {

// A failure of capture, conversion or encoding, made from whatever error the platform has.
struct VideoError {
  VideoError(const Error& error) : message(error.text), text(error.text) {}

  template <class SystemError>
  requires requires(const SystemError& error) { error.code; }
  VideoError(const SystemError& error)
      : message(error.message.empty() ? describe(error) : error.message), text(describe(error)) {}

  std::string message;  // For the viewer.
  std::string text;     // For the log, with the system's code.
};

inline const std::string& describe(const VideoError& error) { return error.text; }

template <class T = void>
using VideoResult = Result<T, VideoError>;

}  // namespace velmorak::host
