#pragma once

#include <cstdlib>
#include <thread>
#include <variant>

#include "base/channel.h"
#include "base/clock.h"
#include "host/shell_log.h"

namespace velmorak::host {

// Ends the process unless it is destroyed in time. A capture thread that a graphics driver holds
// can be neither joined nor left to run among the destructors, and a host that stayed for it would
// keep the next one from starting.
class ExitDeadline {
 public:
  explicit ExitDeadline(Duration limit) {
    auto [sender, receiver] = channel<std::monostate>();
    pending_ = std::move(sender);
    thread_ = std::jthread(watch, std::move(receiver), Clock::now() + limit);
  }

 private:
  static void watch(Receiver<std::monostate> pending, Instant deadline) {
    if (pending.receive_blocking_until(deadline) == std::unexpected(ReceiveError::Closed)) return;
    kMainLog.warn("a thread has not stopped, exiting without it");
    std::_Exit(EXIT_SUCCESS);
  }

  std::jthread thread_;
  // Carries nothing. It closes first, which wakes the thread and ends it.
  Sender<std::monostate> pending_;
};

}  // namespace velmorak::host
