#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/channel.h"
#include "os/linux/file_descriptor.h"

namespace velmorak::app {

// Our side of the browser's DevTools connection: JSON texts, each ended by a zero byte. A thread
// of its own does the writing, so that a browser that is busy holds nobody up.
class DevToolsPipe {
 public:
  // One text in parts, so that a video frame in the middle is not copied to be wrapped.
  struct Message {
    std::string head;
    std::string body;
    std::string_view constant_tail;
  };

  explicit DevToolsPipe(os::FileDescriptor socket);
  ~DevToolsPipe();

  // Safe on any thread, and never waits. False once the browser is found to be gone.
  bool send(Message message) const { return outgoing_.try_send(std::move(message)); }

  // Waits for the next text; nothing once either side has closed. For one thread at a time.
  std::optional<std::string> receive();

  // Ends the browser, and wakes a thread that waits in `receive`.
  void close();

 private:
  os::FileDescriptor socket_;
  std::string received_;
  Sender<Message> outgoing_;
  std::jthread writer_;
};

}  // namespace velmorak::app
