#pragma once

#include <optional>
#include <thread>

#include "base/channel.h"
#include "host/send_input/input_request.h"

namespace velmorak::host {

// The one thread that injects input, so that no session ever waits for the system to take it.
class InputThread {
 public:
  // The host cannot run without the thread, so failing to start it ends the program.
  InputThread();
  InputThread(const InputThread&) = delete;
  InputThread& operator=(const InputThread&) = delete;
  // Returns once the requests so far are served and every key and button is released.
  ~InputThread();

  // The sink may outlive the thread; it then drops what it is given.
  [[nodiscard]] InputSink sink() const;

 private:
  // An empty request stops the thread.
  Sender<std::optional<InputRequest>> requests_;
  std::thread thread_;
};

}  // namespace velmorak::host
