#pragma once

#include "e2e/harness/picture_meter.h"
#include "e2e/harness/together.h"

namespace velmorak::test {

inline constexpr DisplayOptions kFullHd{.width = 1920, .height = 1080};

// The two real programs in a session, with the host's screen filling the viewer's pixel for pixel.
class LiveSession : public Home {
 public:
  LiveSession();

  const Picture& picture() const { return picture_; }
  PictureMeter scroll(int pixels_a_picture = PictureMeter::kReadingSpeed) const {
    return {host.display(), viewer.display(), picture_, pixels_a_picture};
  }

  // Makes the router the narrowest point on the way to the viewer.
  void shape_link(int megabits_a_second) const;
  // In both directions.
  void lose_packets(int percent) const;
  double megabits_received() const;

 private:
  Picture picture_;
};

// A user who leaves the session and connects again, as often as asked.
class Reconnector {
 public:
  explicit Reconnector(LiveSession& session);

  // Returns the time from the click on Connect to the picture.
  Duration reconnect();

 private:
  void leave();

  LiveSession& session_;
  User& user_ = session_.viewer.user();
  Point connect_;
  RgbImage connect_look_;
  Picture picture_;
  std::optional<ScreenCover> cover_;
  std::uint32_t stamps_ = 0;
};

}  // namespace velmorak::test
