/*
 * Times pictures from one screen to the other by matching stamps. The scrolling text asks for a
 * stamp per picture, and the moment of asking is stored under that number; `measure` subtracts it
 * from the moment the watcher sees the number. The mutex guards those times, which both sides use.
 */
#include "e2e/harness/picture_meter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace velmorak::test {

Duration percentile(std::vector<Duration> values, double share) {
  if (values.empty()) throw std::runtime_error("no picture reached the viewer's screen");
  std::ranges::sort(values);
  // Rounds the position up: of four values, a share of 0.5 gives ceil(1.5) = 2, the third
  // smallest.
  return values[static_cast<std::size_t>(std::ceil(share * (values.size() - 1)))];
}

PictureMeter::PictureMeter(const VirtualDisplay& host, const VirtualDisplay& viewer,
                           Picture picture, int pixels_a_picture)
    : watcher_(viewer, picture), text_(host, pixels_a_picture, [this] { return next_stamp(); }) {
  if (!watcher_.next(Clock::now() + kPatience)) {
    throw std::runtime_error("the scrolling text never reached the viewer");
  }
}

Readings PictureMeter::measure(Duration length) {
  // What is on show already came at a time that nobody saw.
  watcher_.next(Clock::now() + 1ms);

  Readings readings{length};
  Instant last = Clock::now();
  const Instant end = last + length;
  while (const auto seen = watcher_.next(end)) {
    const std::scoped_lock lock(mutex_);
    // A number that was never handed out must be a misreading, and has no drawing time to compare
    // with.
    if (seen->number >= drawn_at_.size()) continue;
    readings.delays.push_back(seen->at - drawn_at_[seen->number]);
    readings.longest_pause =
        std::max(readings.longest_pause, seen->at - std::exchange(last, seen->at));
  }
  readings.longest_pause = std::max(readings.longest_pause, end - last);
  return readings;
}

std::vector<ScreenCover::Patch> PictureMeter::next_stamp() {
  const std::scoped_lock lock(mutex_);
  // Noted before the stamp is drawn, so the delay includes the drawing.
  drawn_at_.push_back(Clock::now());
  return stamp(drawn_at_.size() - 1);
}

}  // namespace velmorak::test
