#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "host/send_input/input_request.h"

namespace velmorak::host {

// What waits for the input thread. Letting go and stopping overtake the input that waits and throw
// it away. Input is bounded, by count and by the text in it, since nobody types or points faster
// than the PC takes it; what comes beyond the bounds is dropped, with one warning a burst.
//
// Any thread may push; one thread takes.
class InputQueue {
 public:
  struct Limits {
    std::size_t requests;
    std::size_t text_bytes;
  };
  static constexpr Limits kLimits{.requests = 256, .text_bytes = 16 * 1024};

  explicit InputQueue(Limits limits = kLimits) : limits_(limits) {}

  // Never waits. After `Stop`, drops whatever it is given.
  void push(InputRequest request);

  // The next request, or nothing once `deadline` has passed without one. `Stop` comes last of all.
  [[nodiscard]] std::optional<InputRequest> take(std::optional<Instant> deadline);

 private:
  // These need the lock.
  bool has_work() const { return stopping_ || releasing_ || !waiting_.empty(); }
  bool fits(std::size_t text_bytes) const;
  void clear();

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<InputRequest> waiting_;
  std::size_t text_bytes_ = 0;
  bool releasing_ = false;
  bool stopping_ = false;
  bool dropping_ = false;  // Since the burst began: the queue was full and has not emptied since.
};

}  // namespace velmorak::host
