#include "host/video/pipeline.h"

#include <gmock/gmock.h>

#include <atomic>
#include <set>

#include "base/race.h"
#include "proto/frame.h"
#include "support/endpoints.h"
#include "support/log_capture.h"
#include "support/wait.h"

namespace velmorak::host {
namespace {

using testing::StartsWith;

void idle(const FrameSink& sink) {
  while (!sink.stopped()) std::this_thread::sleep_for(1ms);
}

// Pipelines on one real connection, with the test as their capture and their viewer.
class Pipeline : public testing::Test {
 protected:
  ~Pipeline() override {
    runtime_.call([&] {
      stream_.reset();
      link_.reset();
      pair_.reset();
    });
  }

  void connect(CaptureBody body) {
    capture_.emplace(std::move(body));
    pair_ = runtime_.block_on(runtime_.call([] { return test::connect_pair(); }));
    runtime_.call([&] { link_.emplace(pair_->server); });
  }

  void start(std::uint32_t display_id = 1) {
    runtime_.call([&] { stream_ = start_video_pipeline(display_id, *link_, *capture_); });
  }

  StreamNotice notice() {
    return runtime_.block_on(timeout(test::kPatience, stream_->notice())).value();
  }

  Bytes read_datagram() {
    auto read = runtime_.call([&] { return pair_->client.read_datagram(); });
    return runtime_.block_on(timeout(test::kPatience, std::move(read))).value().value();
  }

  proto::VideoFrame receive() {
    for (;;) {
      const Bytes datagram = read_datagram();
      datagrams_.insert(datagram);
      if (const auto whole = reassembler_.push(datagram)) {
        skipped_ids_ += whole->skipped;
        return std::get<proto::VideoFrame>(proto::decode_frame(whole->frame).value());
      }
    }
  }

  test::LogCapture log_;
  Runtime runtime_;
  std::optional<CaptureRunner> capture_;
  std::optional<test::ConnectedPair> pair_;
  std::optional<VideoLink> link_;
  std::optional<StreamGuard> stream_;
  proto::Reassembler reassembler_;
  std::set<Bytes> datagrams_;
  std::uint64_t skipped_ids_ = 0;
};

TEST_F(Pipeline, OneFollowsAnotherOnAConnectionAndTheirCapturesNeverOverlap) {
  connect([capturing = std::make_shared<std::atomic<int>>()](FrameSink& sink) {
    EXPECT_EQ(++*capturing, 1);
    sink.enqueue_frame(Bytes(5000, sink.display_id()), 42, true);
    idle(sink);
    std::this_thread::sleep_for(50ms);  // As a driver takes its time to let go.
    --*capturing;
  });
  for (const std::uint32_t display : {1, 2}) {
    start(display);
    const proto::VideoFrame expected{{.display_id = display, .pts_micros = 42, .is_keyframe = true},
                                     Bytes(5000, display)};
    EXPECT_EQ(receive(), expected);
  }

  EXPECT_EQ(datagrams_.size(), 10u);
  EXPECT_EQ(std::ranges::max(datagrams_, {}, &Bytes::size).size(), 1100u);
  EXPECT_EQ(log_.count("stopped streaming display=1"), 1);
}

TEST_F(Pipeline, TheLastFrameBeforeAStillScreenArrivesThoughItsOnlyDatagramWasLost) {
  connect([](FrameSink& sink) { sink.enqueue_frame({7}, 0, true); });
  start();
  read_datagram();
  EXPECT_EQ(receive().data, Bytes{7});
}

TEST_F(Pipeline, AFrameTooLargeToSendIsSkippedAndAKeyFrameFollows) {
  connect([](FrameSink& sink) {
    sink.enqueue_frame({1}, 0, true);
    sink.enqueue_frame(Bytes(4096 * 1091), 0, false);
    EXPECT_TRUE(test::wait_until([&] { return sink.take_keyframe_request(); }));
    sink.enqueue_frame({2}, 0, false);
    sink.enqueue_frame({3}, 0, true);
  });
  start();
  EXPECT_EQ(receive().data, Bytes{1});
  EXPECT_EQ(receive().data, Bytes{3});
  EXPECT_EQ(skipped_ids_, 0u);
  EXPECT_EQ(log_.count("skipping a video frame: "), 1);
  EXPECT_EQ(log_.count("video caught up after drops, forcing a keyframe dropped=1"), 1);
}

TEST_F(Pipeline, DropsLowerTheRateAndTheNextPipelineStartsFromThere) {
  Receiver<Bitrate> rates = [&] {
    auto [sender, receiver] = channel<Bitrate>();
    connect([sender](FrameSink& sink) {
      if (sink.display_id() == 1) {
        EXPECT_TRUE(test::wait_until([&] {
          sink.set_bitrate(sink.target_bitrate(), true);
          for (int burst = 0; burst < 4; ++burst) sink.enqueue_frame(Bytes(300'000), 0, false);
          return sink.target_bitrate() < BitrateController::kInitial;
        }));
      }
      sender.try_send(sink.target_bitrate());
    });
    return std::move(receiver);
  }();
  for (const std::uint32_t display : {1, 2}) {
    start(display);
    EXPECT_LT(rates.receive_blocking(), BitrateController::kInitial);
    runtime_.call([&] { stream_.reset(); });
  }
}

// A rate feedback that heard nothing of the video sent would keep the starting rate.
TEST_F(Pipeline, TheRateClimbsOnTheVideoSent) {
  Receiver<Bitrate> rates = [&] {
    auto [sender, receiver] = channel<Bitrate>();
    connect([sender](FrameSink& sink) {
      // Some 20 Mbit/s, as wait_until polls every 5 ms.
      constexpr std::size_t kFrame = 12'500;
      EXPECT_TRUE(test::wait_until([&] {
        sink.set_bitrate(sink.target_bitrate(), true);
        sink.enqueue_frame(Bytes(kFrame), 0, true);
        return sink.target_bitrate() > BitrateController::kInitial;
      }));
      sender.try_send(sink.target_bitrate());
    });
    return std::move(receiver);
  }();
  start();
  EXPECT_GT(rates.receive_blocking(), BitrateController::kInitial);
}

TEST_F(Pipeline, TheNoticeOfAFailedCaptureKeepsOnlyADisplayThatHasStreamed) {
  connect([](FrameSink& sink) {
    if (sink.display_id() == 2) sink.enqueue_frame({1}, 0, true);
    sink.report_failure("first");
    sink.report_failure("second");
  });
  for (const std::uint32_t display : {1, 2}) {
    start(display);
    EXPECT_EQ(notice(), (StreamNotice{"The PC can't stream its screen: first", display == 2}));
  }
}

TEST_F(Pipeline, AClosedConnectionStopsTheVideoWithANotice) {
  connect([](FrameSink& sink) {
    for (; !sink.stopped(); std::this_thread::sleep_for(1ms)) sink.enqueue_frame({1}, 0, true);
  });
  start();
  receive();
  runtime_.call([&] { pair_->client.close(0); });

  const StreamNotice stopped = notice();
  EXPECT_THAT(stopped.text, StartsWith("The PC's video stopped: datagram: "));
  EXPECT_TRUE(stopped.keep_display);
}

}  // namespace
}  // namespace velmorak::host
