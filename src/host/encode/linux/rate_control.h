#pragma once

#include <cstddef>
#include <optional>

#include "base/clock.h"
#include "host/video/bitrate_controller.h"

namespace velmorak::host {

// Chooses each picture's H.264 quantiser so that a screen's video keeps to a bit rate with little
// delay. Belongs to the capture thread.
//
// A key frame holds up every picture behind it, so it is kept small and the pictures that follow
// sharpen it. Under pressure the picture gets coarse long before one is skipped: after a skip,
// scrolling text has moved too far to be found again, and costs as much as a key frame.
class RateControl {
 public:
  // Text is sharp at this quantiser. A finer one would only fill the bit rate with nothing to see.
  static constexpr int kSharp = 26;

  // Nothing when the picture has to be skipped.
  std::optional<int> choose_quantiser(bool keyframe, Bitrate bitrate, Instant now);
  // What the picture came to, with the quantiser that was last chosen.
  void on_encoded(bool keyframe, std::size_t bytes, Bitrate bitrate);

  // Whether encoding the last picture once more would make it sharper.
  [[nodiscard]] bool left_coarse() const { return last_quantiser_ > kSharp; }

 private:
  struct Keyframe {
    int quantiser;
    std::size_t bytes;
  };

  [[nodiscard]] int keyframe_quantiser(Bitrate bitrate) const;

  // What would still wait on a link of just the bit rate.
  double unsent_bytes_ = 0;
  Instant counted_at_;
  int last_quantiser_ = kSharp;
  double next_quantiser_ = kSharp;
  std::optional<Keyframe> last_keyframe_;
};

}  // namespace velmorak::host
