#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "e2e/harness/user.h"
#include "support/screen_cover.h"

// A stamp is a number drawn on the host's screen, in squares that survive compression and scaling.
// Reading it off the viewer's screen tells which of the host's pictures is on show.

namespace velmorak::test {

// Where it lies on the host's screen.
inline constexpr Area kStampArea{320, 256, 640, 64};

std::vector<ScreenCover::Patch> stamp(std::uint32_t number);

// From an image of the part of the viewer's screen that starts at `origin`. Nothing when no whole
// stamp is there.
std::optional<std::uint32_t> read_stamp(const RgbImage& image, const Picture& picture,
                                        Point origin = {});

// Watches the viewer's screen for stamps. The X server tells it of every change, so it neither
// polls nor misses a picture.
class StampWatcher {
 public:
  struct Sighting {
    std::uint32_t number;
    Instant at;
  };

  StampWatcher(const VirtualDisplay& display, Picture picture);

  // The next stamp that differs from the last one seen.
  std::optional<Sighting> next(Instant deadline);
  // When that stamp appears. Throws if it never does.
  Instant wait_for(std::uint32_t number);

 private:
  bool wait_for_change(Instant deadline);

  Picture picture_;
  User user_;
  os::X11Display connection_;
  unsigned long damage_;
  std::optional<std::uint32_t> last_;
};

}  // namespace velmorak::test
