#include "host/encode/linux/rate_control.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmorak::host {
namespace {

// Six seconds of a screen whose pictures have these sizes when sharp, with a key frame every two.
struct Stream {
  Stream(Bitrate bitrate, double keyframe_bytes, double picture_bytes) {
    bool keyframe = false;
    for (int picture = 0; picture < 360; ++picture) {
      keyframe |= picture % 120 == 0;
      const Instant now{1h + picture * 1'000'000us / 60};
      const auto quantiser = control.choose_quantiser(keyframe, bitrate, now);
      if (!quantiser) {
        ++skipped;
        continue;
      }
      const double bytes = (keyframe ? keyframe_bytes : picture_bytes) *
                           std::exp2((RateControl::kSharp - *quantiser) / 10.0);
      control.on_encoded(keyframe, bytes, bitrate);
      bits_a_second += bytes * 8 / 6;
      if (std::exchange(keyframe, false)) last_keyframe_bytes = bytes;
    }
  }

  RateControl control;
  int skipped = 0;
  double bits_a_second = 0;
  double last_keyframe_bytes = 0;
};

TEST(RateControl, AKeyFrameHoldsUpAFewPicturesAndThoseAfterItGetSharp) {
  const Stream text(40'000'000, 450'000, 5'000);
  EXPECT_NEAR(text.last_keyframe_bytes, 250'000, 20'000);
  EXPECT_FALSE(text.control.left_coarse());
  EXPECT_EQ(text.skipped, 0);
}

TEST(RateControl, PicturesGetCoarseBeforeAnyIsSkipped) {
  const Stream film(10'000'000, 100'000, 60'000);
  EXPECT_NEAR(film.bits_a_second, 10e6, 1e6);
  EXPECT_TRUE(film.control.left_coarse());
  EXPECT_EQ(film.skipped, 0);

  const Stream noise(2'000'000, 100'000, 100'000);
  EXPECT_NEAR(noise.bits_a_second, 2e6, 0.2e6);
  EXPECT_GT(noise.skipped, 0);
}

}  // namespace
}  // namespace velmorak::host
