/*
 * Tests on a made-up clock when a captured image goes out and whether it does so as a key frame,
 * and how a screen's size is fitted to an encoding limit. The schedule tests use streaming(),
 * whose first key frame is already encoded at time zero. Images are then announced with on_image
 * and collected with take_frame, which gives nothing until a frame is due.
 */
#include "host/capture/frame_schedule.h"

#include <gtest/gtest.h>

#include "host/encode/size.h"

namespace velmorak::host {
namespace {

using Frame = FrameSchedule::Frame;

CaptureTime at(Duration time) {
  return {Instant{1h} + time, static_cast<std::uint64_t>(time / 1us)};
}

// A schedule whose first image went out at time zero.
FrameSchedule streaming() {
  FrameSchedule schedule;
  schedule.on_image(at(0ms));
  EXPECT_EQ(schedule.take_frame(at(0ms)), (Frame{at(0ms), true}));
  schedule.on_keyframe_encoded(at(0ms).at);
  return schedule;
}

TEST(FrameSchedule, TheNewestOfSeveralQuickImagesWaitsForItsSlot) {
  FrameSchedule schedule = streaming();
  schedule.on_image(at(5ms));
  EXPECT_EQ(schedule.take_frame(at(5ms)), std::nullopt);
  schedule.on_image(at(10ms));
  EXPECT_EQ(schedule.wait_time(at(10ms).at), 5ms);
  EXPECT_EQ(schedule.wait_time(at(16ms).at), 0ms);
  // The frame keeps the time of its image, 10 ms, and not the 15 ms at which it was taken. The
  // image from 5 ms has been replaced.
  EXPECT_EQ(schedule.take_frame(at(15ms)), (Frame{at(10ms), false}));
  EXPECT_EQ(schedule.wait_time(at(15ms).at), 20ms);
}

TEST(FrameSchedule, KeepsEveryImageAt60HzAndCapsAFasterDisplay) {
  // Images 17 ms apart number 1000 / 17 = 58 in the second, and all are kept. At 8 ms and 4 ms
  // there are 125 and 250 of them, but one slot every 15 ms lets only 66 through.
  for (const auto& [period, frames] : {std::pair{17ms, 58}, {8ms, 66}, {4ms, 66}}) {
    FrameSchedule schedule = streaming();
    int taken = 0;
    for (auto time = 1ms; time <= 1s; ++time) {
      if (time % period == 0ms) schedule.on_image(at(time));
      taken += schedule.take_frame(at(time)).has_value();
    }
    EXPECT_EQ(taken, frames) << period.count() << " ms apart";
  }
}

TEST(FrameSchedule, KeyFramesRecurOnlyWhileImagesCome) {
  FrameSchedule schedule = streaming();
  schedule.on_image(at(1999ms));
  EXPECT_FALSE(schedule.take_frame(at(1999ms))->keyframe);
  // A minute without images brings no key frame, however old the last one is; the next image then
  // has to be one.
  EXPECT_EQ(schedule.take_frame(at(60s)), std::nullopt);
  schedule.on_image(at(61s));
  EXPECT_TRUE(schedule.take_frame(at(61s))->keyframe);
}

TEST(FrameSchedule, ARequestResendsTheLastImageUntilAKeyFrameHasComeOut) {
  FrameSchedule blind;
  blind.request_keyframe();
  EXPECT_EQ(blind.take_frame(at(0ms)), std::nullopt);

  FrameSchedule schedule = streaming();
  schedule.request_keyframe();
  EXPECT_EQ(schedule.take_frame(at(14ms)), std::nullopt);
  EXPECT_EQ(schedule.take_frame(at(20ms)), (Frame{at(20ms), true}));
  // Taking a key frame doesn't settle the request, since the encoder may not have produced it.
  // Only on_keyframe_encoded does, so the same image goes out again with the current time.
  EXPECT_EQ(schedule.take_frame(at(40ms)), (Frame{at(40ms), true}));
  schedule.on_keyframe_encoded(at(40ms).at);
  EXPECT_EQ(schedule.take_frame(at(60ms)), std::nullopt);
}

TEST(EncodedSize, KeepsTheShapeWithinTheLimitAndIsEven) {
  EXPECT_EQ(fit_for_encoding({3840, 2160}, 2560), (Size{2560, 1440}));
  // 1440 * 2560 / 3440 is 1071.6, and the height goes down to the even number 1070.
  EXPECT_EQ(fit_for_encoding({3440, 1440}, 2560), (Size{2560, 1070}));
  EXPECT_EQ(fit_for_encoding({1440, 2560}, 1920), (Size{1080, 1920}));
  EXPECT_EQ(fit_for_encoding({1919, 1079}, 1920), (Size{1918, 1078}));
}

}  // namespace
}  // namespace velmorak::host
