#include <gmock/gmock.h>

#include "host/video/bitrate_controller.h"
#include "host/video/frame_sink.h"
#include "host/video/frame_stats.h"
#include "proto/frame.h"
#include "support/log_capture.h"

namespace velmorak::host {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Feeds a controller ten samples a second, as the pipeline does, with the video sent at the rate
// it has been given unless the picture uses less.
class Feedback : public testing::Test {
 protected:
  // The new rates, in kbit/s.
  std::vector<Bitrate> run(Duration length, Duration rtt, std::uint64_t dropped = 0,
                           std::optional<Bitrate> picture_uses = std::nullopt) {
    std::vector<Bitrate> changes;
    for (const Instant end = now_ + length; now_ < end; now_ += 100ms) {
      const std::uint64_t sent_bytes = picture_uses.value_or(controller_.current()) / 8 / 10;
      if (const auto rate = controller_.update(now_, rtt, dropped, sent_bytes)) {
        changes.push_back(*rate / 1000);
      }
    }
    return changes;
  }

  BitrateController controller_;
  Instant now_{1h};
};

TEST_F(Feedback, ClimbsTwiceASecondToTheLimitOnAClearPath) {
  EXPECT_THAT(run(500ms, 20ms), IsEmpty());
  EXPECT_THAT(run(1s, 20ms), ElementsAre(17'000, 19'000));
  run(6s, 20ms);
  EXPECT_EQ(controller_.current(), BitrateController::kMax);
  EXPECT_THAT(run(5s, 20ms), IsEmpty());
}

TEST_F(Feedback, ClimbsOnlyWhileThePictureUsesHalfTheRate) {
  EXPECT_THAT(run(5s, 20ms, 0, 7'400'000), IsEmpty());
  EXPECT_THAT(run(5s, 20ms, 0, 7'600'000), ElementsAre(17'000));
  EXPECT_THAT(run(5s, 20ms, 0, 10'000'000), ElementsAre(19'000, 21'000));
  EXPECT_THAT(run(5s, 20ms, 0, 10'000'000), IsEmpty());
}

// A queue that holds 400 ms is cut once for it, not once every 250 ms while it drains.
TEST_F(Feedback, WaitsForACutToShowBeforeTheNext) {
  EXPECT_THAT(run(3200ms, 20ms), testing::Contains(27'000));
  EXPECT_THAT(run(300ms, 420ms), ElementsAre(13'500));
  EXPECT_THAT(run(300ms, 420ms), IsEmpty());
  EXPECT_THAT(run(100ms, 420ms), ElementsAre(6'750));
  // The queue has shrunk to 300 ms, and so does the wait after this cut.
  EXPECT_THAT(run(300ms, 320ms), IsEmpty());
  EXPECT_THAT(run(100ms, 320ms), ElementsAre(3'375));
  EXPECT_THAT(run(200ms, 320ms), IsEmpty());
  EXPECT_THAT(run(100ms, 320ms), ElementsAre(1'687));
}

TEST_F(Feedback, BacksOffForALastingDelayButNotForASpike) {
  run(8s, 20ms);
  EXPECT_THAT(run(200ms, 500ms), IsEmpty());
  EXPECT_THAT(run(1s, 20ms), IsEmpty());
  EXPECT_THAT(run(1s, 50ms), IsEmpty());
  EXPECT_THAT(run(600ms, 51ms), ElementsAre(32'000, 25'600));
}

TEST_F(Feedback, HalvesForALargeDelayOnlyAfterTheFirstTwoSeconds) {
  run(100ms, 20ms);
  EXPECT_THAT(run(2s, 141ms), ElementsAre(12'000, 9'600, 7'680, 6'144, 4'915, 3'932));
  EXPECT_THAT(run(2s, 141ms), ElementsAre(1'966, 1'000));
}

TEST_F(Feedback, BacksOffForDropsAndCreepsPastTheRateThatCausedThem) {
  EXPECT_THAT(run(400ms, 20ms, 3), ElementsAre(12'000));
  EXPECT_THAT(run(4s, 20ms),
              ElementsAre(14'000, 14'400, 14'800, 15'200, 15'600, 16'000, 18'000, 20'000));
}

TEST_F(Feedback, TakesASlowerPathForNormalAfterTenSeconds) {
  run(100ms, 20ms);
  run(10s, 80ms);
  EXPECT_EQ(controller_.current(), BitrateController::kMin);
  EXPECT_THAT(run(100ms, 80ms), testing::SizeIs(1));
}

constexpr std::size_t kBudget = 281'250;  // At the initial bit rate.

TEST(FrameQueue, DropsDeltaFramesFromTheFirstOverBudgetToTheNextKeyFrame) {
  FrameQueue queue(BitrateController::kInitial);
  EXPECT_TRUE(queue.push(Bytes(kBudget), true));
  EXPECT_TRUE(queue.push(Bytes(1), false));
  EXPECT_FALSE(queue.push(Bytes(1), false));
  EXPECT_EQ(queue.check_caught_up(), std::nullopt);

  EXPECT_EQ(queue.pop()->size(), kBudget);
  EXPECT_FALSE(queue.push(Bytes(1), false));
  EXPECT_EQ(queue.check_caught_up(), 2u);
  EXPECT_FALSE(queue.push(Bytes(1), false));
  EXPECT_EQ(queue.check_caught_up(), std::nullopt) << "one request in each wait";

  EXPECT_TRUE(queue.push(Bytes(2), true));
  EXPECT_TRUE(queue.push(Bytes(3), false));
  for (const std::size_t size : {1, 2, 3}) EXPECT_EQ(queue.pop(), Bytes(size));
  EXPECT_EQ(queue.take_feedback_drops(), 3u);
  EXPECT_EQ(queue.take_feedback_drops(), 0u);
}

TEST(FrameQueue, AKeyFrameReplacesABacklog) {
  FrameQueue queue(BitrateController::kInitial);
  for (int frame = 0; frame < 5; ++frame) EXPECT_TRUE(queue.push(Bytes(kBudget / 4), false));
  EXPECT_TRUE(queue.push(Bytes(7), true));

  EXPECT_EQ(queue.pop(), Bytes(7));
  EXPECT_EQ(queue.pop(), std::nullopt);
  EXPECT_EQ(queue.take_feedback_drops(), 5u);
  EXPECT_EQ(queue.check_caught_up(), std::nullopt);
}

TEST(FrameSink, NumbersDroppedFramesTooAndBudgetsForTheEncodersRate) {
  const auto shared =
      std::make_shared<VideoShared>(BitrateController::kInitial, OneShotSender<StreamNotice>{});
  FrameSink sink(shared, 7);
  sink.set_bitrate(1'000'000, true);
  sink.enqueue_frame(Bytes(18'751), 100, true);
  sink.enqueue_frame({1}, 200, false);
  sink.enqueue_frame({2}, 300, true);

  const proto::VideoFrame third{
      {.display_id = 7, .sequence = 2, .pts_micros = 300, .is_keyframe = true}, {2}};
  EXPECT_EQ(shared->queue.pop(), proto::encode_message(third).value());
}

TEST(FrameStats, ReportsEachWindowThatHadFrames) {
  const test::LogCapture log;
  const Instant start{1h};
  FrameStats stats(start);
  stats.tick(start + 6s, 15'000'000);
  for (const int ms : {9, 1, 8, 2, 7, 3, 6, 4, 10, 5}) stats.trace_frame(ms * 1ms, 125'000, ms > 8);
  stats.tick(start + 8s, 15'000'000);
  EXPECT_THAT(log.text(), HasSubstr("video: capture to encoded frames=10 keyframes=2 mbit_s=1.25 "
                                    "target_mbit_s=15.00 p50_us=5000 p95_us=9000 max_us=10000"));

  stats.trace_frame(3ms, 125'000, false);
  stats.tick(start + 12s, 15'000'000);
  EXPECT_EQ(log.count("capture to encoded"), 1);
  stats.log_latency_stats(start + 12s, 2'500'000);
  EXPECT_THAT(log.text(), HasSubstr("frames=1 keyframes=0 mbit_s=0.25 target_mbit_s=2.50 "
                                    "p50_us=3000 p95_us=3000 max_us=3000"));
}

}  // namespace
}  // namespace velmorak::host
