#pragma once

#include <chrono>
#include <cstdint>

namespace velmorak {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = Clock::duration;

// Wall-clock time as it crosses the wire and reaches the page: microseconds since 1970, and 0 on a
// clock that is set before that.
inline std::uint64_t unix_time_micros(
    std::chrono::system_clock::time_point time = std::chrono::system_clock::now()) {
  const auto micros = std::chrono::floor<std::chrono::microseconds>(time.time_since_epoch());
  return micros < 0us ? 0 : static_cast<std::uint64_t>(micros.count());
}

}  // namespace velmorak
