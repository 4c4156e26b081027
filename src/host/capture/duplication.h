#pragma once

#include "host/capture/screen.h"
#include "host/video/frame_sink.h"

namespace velmorak::host {

struct DuplicationRetries {
  Duration pause = 250ms;
  Duration first_opening_limit = 10s;
};

// Keeps a screen duplicated through the times when the system takes that away: for a consent
// prompt, the lock screen or a change of mode. Belongs to the capture thread.
class Duplication {
 public:
  // Gives up with the last error when the limit has passed or the sink has stopped.
  static VideoResult<Duplication> open(Screen& screen, const FrameSink& sink,
                                       DuplicationRetries retries = {});

  [[nodiscard]] Size size() const { return size_; }

  // Whether a new image came. While the duplication is lost, each call pauses and tries once to get
  // it back, however long that has gone on; it fails only when the display's size has changed.
  VideoResult<bool> wait_for_image(Duration wait);

 private:
  enum class State { Open, Lost, LostAndReported };

  Duplication(Screen& screen, Size size, Duration retry_pause)
      : screen_(screen), size_(size), retry_pause_(retry_pause) {}

  VideoResult<> try_to_reopen();

  Screen& screen_;
  Size size_;
  Duration retry_pause_;
  State state_ = State::Open;
};

}  // namespace velmorak::host
