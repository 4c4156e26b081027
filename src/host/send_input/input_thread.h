#pragma once

#include <memory>
#include <thread>

#include "host/send_input/input_queue.h"
#include "host/send_input/input_request.h"

namespace velmorak::host {

// The one thread that injects input, so that no session ever waits for the system to take it.
class InputThread {
 public:
  // The host cannot run without the thread, so failing to start it ends the program.
  InputThread();
  InputThread(const InputThread&) = delete;
  InputThread& operator=(const InputThread&) = delete;
  // Returns once every key and button is released, without injecting the input that waits.
  ~InputThread();

  // The sink may outlive the thread; it then drops what it is given.
  [[nodiscard]] InputSink sink() const;

 private:
  std::shared_ptr<InputQueue> requests_ = std::make_shared<InputQueue>();
  std::thread thread_;
};

}  // namespace velmorak::host
