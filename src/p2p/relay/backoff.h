#pragma once

#include <algorithm>

#include "base/clock.h"

namespace velmorak::p2p::relay {

// How long to wait before the next attempt to connect.
class Backoff {
 public:
  // `uptime` is how long the connection that has just ended was up, and zero for a failed attempt.
  // `chance`, from 0 to 1, spreads the return of a restarted relay's clients.
  Duration next(Duration uptime, double chance) {
    // A relay that accepts us and hangs up at once gets no fresh start.
    if (uptime >= kSteady) ceiling_ = kFirst;
    const auto wait = std::chrono::duration_cast<Duration>(ceiling_ * (1 + chance) / 2);
    ceiling_ = std::min(2 * ceiling_, kLongest);
    return wait;
  }

 private:
  static constexpr Duration kFirst = 250ms;
  static constexpr Duration kLongest = 16s;
  static constexpr Duration kSteady = 10s;

  Duration ceiling_ = kFirst;
};

}  // namespace velmorak::p2p::relay
