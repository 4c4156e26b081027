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
        if (picture >= 240) ++skipped_in_the_last_two_seconds;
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
  // By then the key frames are made for the screen: the first is sharp, for nothing is known yet.
  int skipped_in_the_last_two_seconds = 0;
  double bits_a_second = 0;
  double last_keyframe_bytes = 0;
};

TEST(RateControl, AKeyFrameHoldsUpAFewPicturesAndThoseAfterItGetSharp) {
  const Stream text(40'000'000, 450'000, 5'000);
  EXPECT_NEAR(text.last_keyframe_bytes, 250'000, 20'000);
  EXPECT_FALSE(text.control.left_coarse());
  EXPECT_EQ(text.skipped, 0);
}

// A sharp key frame of a full-HD page of text, and the pictures of its slow scrolling.
TEST(RateControl, AKeyFrameStaysReadableUnlessItWouldHoldUpThePictureOnASlowLink) {
  const Stream fast(20'000'000, 560'000, 10'000);
  EXPECT_NEAR(fast.last_keyframe_bytes, 560'000 * std::exp2(-1.6), 5'000);  // Quantiser 42.
  EXPECT_EQ(fast.skipped, 0);

  // At 5 Mbit/s that key frame would take 300 ms, and the pictures after it would be skipped.
  const Stream slow(5'000'000, 560'000, 10'000);
  EXPECT_LE(slow.last_keyframe_bytes * 8 / 5e6, 0.16);
  EXPECT_EQ(slow.skipped_in_the_last_two_seconds, 0);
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
