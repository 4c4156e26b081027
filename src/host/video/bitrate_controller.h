#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "base/clock.h"

namespace velmorak::host {

using Bitrate = std::uint32_t;  // In bits a second.

// Fits the video's bit rate to a connection. When the round-trip time rises above its minimum of
// the last ten seconds, packets are waiting in some queue on the way: the rate then backs off by a
// factor, and otherwise probes upwards in steps, as long as the video uses the rate it has. A rate
// that only a still picture has kept clear tells nothing of the link, and a moving one would then
// be told to fill a link that cannot carry it. Belongs to the runtime's thread.
class BitrateController {
 public:
  static constexpr Bitrate kMin = 1'000'000;
  static constexpr Bitrate kInitial = 15'000'000;
  static constexpr Bitrate kMax = 40'000'000;

  // Takes one sample, with the frames dropped and the bytes of video sent since the last. Returns
  // the new rate if it changed.
  std::optional<Bitrate> update(Instant now, Duration rtt, std::uint64_t dropped,
                                std::uint64_t sent_bytes);

  [[nodiscard]] Bitrate current() const { return current_; }
  [[nodiscard]] Duration queuing_delay() const { return queuing_delay_; }

 private:
  struct Sample {
    Instant at;
    Duration rtt;
    std::uint64_t sent_bytes;
  };

  void measure(Instant now, Duration rtt, std::uint64_t sent_bytes);
  [[nodiscard]] bool uses_the_rate(Instant now) const;
  std::optional<Bitrate> decrease(Instant now);
  std::optional<Bitrate> increase(Instant now);
  std::optional<Bitrate> change_to(Bitrate rate, Instant now);

  Bitrate current_ = kInitial;
  std::optional<Bitrate> last_decrease_from_;
  std::optional<Instant> started_at_;
  Instant last_change_at_;
  // A cut shows in the round trip only once the queue it found has drained.
  Instant next_decrease_at_;
  std::deque<Sample> samples_;
  Duration queuing_delay_{};
};

}  // namespace velmorak::host
