/*
 * Turns numbers into black and white squares on the host's screen and reads them back from the
 * viewer's. `stamp` and `read_stamp` share one layout, so a change to it has to suit both.
 * `StampWatcher` sleeps until the X server reports damage, looks at the stamp's place and passes
 * on a number only if it differs from the last one read.
 */
#include "e2e/harness/stamp.h"

#include <poll.h>

#include <stdexcept>
#include <utility>

#include <X11/extensions/Xdamage.h>

namespace velmorak::test {
namespace {

// One row of squares has the bits, and the row below their opposites.
constexpr int kSide = kStampArea.height / 2;
// An area of 640 by 64 gives squares of 32 pixels and so 20 bits. Higher bits are dropped:
// 1,048,576 would be drawn as 0.
constexpr int kBits = kStampArea.width / kSide;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0;
constexpr int kTolerance = 64;

Area square(int bit, int row) {
  return {kStampArea.x + bit * kSide, kStampArea.y + row * kSide, kSide, kSide};
}

}  // namespace

std::vector<ScreenCover::Patch> stamp(std::uint32_t number) {
  std::vector<ScreenCover::Patch> patches;
  for (int bit = 0; bit < kBits; ++bit) {
    // A set bit is white in the lower row, a clear one in the upper. For 5, bits 0 and 2 are white
    // below and the others above.
    const int white_row = number >> bit & 1;
    for (const int row : {0, 1}) {
      const auto [x, y, width, height] = square(bit, row);
      patches.push_back({x, y, width, height, row == white_row ? kWhite : kBlack});
    }
  }
  return patches;
}

std::optional<std::uint32_t> read_stamp(const RgbImage& image, const Picture& picture,
                                        Point origin) {
  const auto shows = [&](Area area, std::uint32_t colour) {
    const Point point = picture.showing(area.middle());
    return image.shows(point.x - origin.x, point.y - origin.y, colour, kTolerance);
  };
  std::uint32_t number = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    const int white_row = shows(square(bit, 1), kWhite);
    // Both squares of a pair must be opposites, so a plain area or a half-drawn stamp gives
    // nothing instead of a wrong number.
    if (!shows(square(bit, white_row), kWhite) || !shows(square(bit, 1 - white_row), kBlack)) {
      return std::nullopt;
    }
    number |= white_row << bit;
  }
  return number;
}

StampWatcher::StampWatcher(const VirtualDisplay& display, Picture picture)
    : picture_(picture),
      user_(display),
      connection_(os::X11Display::open(display.name().c_str()).value()),
      damage_(XDamageCreate(connection_.get(), DefaultRootWindow(connection_.get()),
                            XDamageReportNonEmpty)) {}

std::optional<StampWatcher::Sighting> StampWatcher::next(Instant deadline) {
  const Point first = picture_.showing(square(0, 0).middle());
  const Point last = picture_.showing(square(kBits - 1, 1).middle());
  // Only the middles of squares are read, so the look spans from the first middle to the last.
  // Unscaled and at the origin, that is 609 by 33 pixels from (336, 272).
  const Area area{first.x, first.y, last.x - first.x + 1, last.y - first.y + 1};
  while (wait_for_change(deadline)) {
    const RgbImage seen = user_.look(area);
    const Instant at = Clock::now();
    const auto number = read_stamp(seen, picture_, first);
    // An unreadable look leaves `last_` alone, so the same stamp is not reported again after a
    // blur.
    if (number && std::exchange(last_, number) != number) return Sighting{*number, at};
  }
  return std::nullopt;
}

// Passes over other stamps on the way. One that `next` has just returned does not count again, so
// call this before it is seen.
Instant StampWatcher::wait_for(std::uint32_t number) {
  const Instant deadline = Clock::now() + kPatience;
  while (const auto seen = next(deadline)) {
    if (seen->number == number) return seen->at;
  }
  throw std::runtime_error("the viewer never showed what the host drew");
}

bool StampWatcher::wait_for_change(Instant deadline) {
  Display* const display = connection_.get();
  pollfd socket{.fd = ConnectionNumber(display), .events = POLLIN};
  for (Instant now = Clock::now(); now < deadline; now = Clock::now()) {
    // Asked before sleeping, since Xlib may already have read events off the socket, and `poll`
    // would not wake for those.
    if (XPending(display) > 0) {
      XEvent change;
      XNextEvent(display, &change);
      // The server reports no further change until this one is taken.
      XDamageSubtract(display, damage_, None, None);
      XFlush(display);
      return true;
    }
    // The added millisecond keeps a remainder such as 0.4 ms from becoming a timeout of 0 and a
    // busy loop.
    poll(&socket, 1, static_cast<int>((deadline - now) / 1ms) + 1);
  }
  return false;
}

}  // namespace velmorak::test
