#pragma once

#include <mutex>
#include <vector>

#include "e2e/harness/stamp.h"

namespace velmorak::test {

// The value that this share of them do not exceed: 0.5 for the median. Throws when there is none.
Duration percentile(std::vector<Duration> values, double share);

// What the viewer's screen showed in a stretch of time.
struct Readings {
  Duration length{};
  // Of each picture, from just before the host drew it to just after the viewer showed it.
  std::vector<Duration> delays;
  // The longest time without a new picture.
  Duration longest_pause{};

  Duration delay(double share) const { return percentile(delays, share); }
  double pictures_a_second() const { return delays.size() / (length / 1.0s); }
};

// Scrolls stamped text on the host's screen for as long as it lives, and measures from outside both
// programs how it arrives on the viewer's.
class PictureMeter {
 public:
  static constexpr int kReadingSpeed = 4;  // In pixels a picture.

  // Returns when the text has reached the viewer.
  PictureMeter(const VirtualDisplay& host, const VirtualDisplay& viewer, Picture picture,
               int pixels_a_picture = kReadingSpeed);

  Readings measure(Duration length);

 private:
  std::vector<ScreenCover::Patch> next_stamp();

  std::mutex mutex_;
  std::vector<Instant> drawn_at_;  // By stamp.
  StampWatcher watcher_;
  ScrollingText text_;
};

}  // namespace velmorak::test
