#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "host/send_input/held_input.h"
#include "host/send_input/input_request.h"

namespace velmorak::host {

// What waits for the input thread. Letting go and stopping overtake the input that waits and throw
// it away. Input is bounded, by count and by the text in it, since nobody types or points faster
// than the PC takes it; what comes beyond the bounds is dropped, with one warning a burst.
//
// Some input escapes the count. A move that comes while another waits last takes its place, and a
// scroll that comes while one of the same phases waits last adds to it, so that a burst of either
// costs one; either may pass over one waiting request of the other kind, so that a burst of both
// costs two. And the release of a key or a button that the input let in holds is never dropped,
// lest the key stay down or the button drag; other releases may be. So at most `requests` plus one
// release for each key of the key table and each button wait, 388 by default, however the viewer
// mixes its input.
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

  // Never waits. After `Stop`, drops whatever it is given. Input and heartbeats count as word from
  // the viewer at `now`, even those dropped.
  void push(InputRequest request, Instant now);

  // The next request, or nothing once `deadline` has passed without one. `Stop` comes last of all.
  [[nodiscard]] std::optional<InputRequest> take(std::optional<Instant> deadline);

  // Whether letting go or stopping waits, which cuts short a text that is being typed.
  [[nodiscard]] bool lets_go();
  // When the newest word of the viewer came, however much of its input still waits.
  [[nodiscard]] Instant heard_at();
  // Throws away the input that came no later than `heard`: the viewer has since fallen silent.
  void throw_away_until(Instant heard);

 private:
  struct Waiting {
    InputRequest request;
    Instant came;
  };

  // These need the lock.
  bool has_work() const { return stopping_ || releasing_ || !waiting_.empty(); }
  bool admit(InputRequest request, Instant now);
  bool joins_waiting(InputRequest& request, Instant now);
  bool fits(std::size_t text_bytes) const;
  InputRequest pop_front();
  void clear();

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::deque<Waiting> waiting_;
  std::size_t text_bytes_ = 0;
  HeldInput held_;
  Instant heard_at_{};
  bool releasing_ = false;
  bool stopping_ = false;
  bool dropping_ = false;  // Since the burst began: the queue was full and has not emptied since.
};

}  // namespace velmorak::host
