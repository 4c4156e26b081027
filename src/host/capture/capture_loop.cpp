#include "host/capture/capture_loop.h"

#include <deque>
#include <utility>

#include "common/annexb.h"
#include "host/capture/duplication.h"
#include "host/capture/frame_schedule.h"
#include "host/capture/log.h"
#include "host/video/frame_stats.h"

namespace velmorak::host {
namespace {

constexpr std::uint32_t kLongestEncodedSide = 2560;

// The loop once everything is set up.
class Stream {
 public:
  Stream(Screen& screen, Encoder& encoder, FrameSink& sink, StreamDump& dump)
      : screen_(screen), encoder_(encoder), sink_(sink), dump_(dump) {}

  VideoResult<> run(Duplication& duplication) {
    while (!sink_.stopped()) {
      ASSIGN_OR_RETURN(const bool new_image,
                       duplication.wait_for_image(schedule_.wait_time(Clock::now())));
      const CaptureTime now = CaptureTime::now();
      if (new_image) schedule_.on_image(now);
      if (sink_.take_keyframe_request()) schedule_.request_keyframe();

      if (const auto frame = schedule_.take_frame(now)) {
        RETURN_IF_ERROR(encode(*frame));
      } else if (!schedule_.image_waits() && encoder_.holds_frames()) {
        // No further picture will push out the last one before the screen went still.
        RETURN_IF_ERROR(drain());
      }
    }
    stats_.log_latency_stats(Clock::now(), sink_.target_bitrate());
    return {};
  }

 private:
  struct Timing {
    SampleTime time;
    CaptureTime captured;
  };

  VideoResult<> encode(const FrameSchedule::Frame& frame) {
    ASSIGN_OR_RETURN(const Picture* picture, screen_.convert());
    const BitrateSetting rate = encoder_.set_bitrate(sink_.target_bitrate());
    sink_.set_bitrate(rate.bitrate, rate.changeable);

    const auto time = std::chrono::duration_cast<SampleTime>(frame.captured.at - started_at_);
    timings_.push_back({time, frame.captured});
    ASSIGN_OR_RETURN(const auto output, encoder_.encode_frame(*picture, time, frame.keyframe));
    if (output) deliver(*output);
    // A viewer that waits for a key frame shows nothing until it comes.
    if (frame.keyframe && !(output && output->keyframe)) return drain();
    return {};
  }

  VideoResult<> drain() {
    ASSIGN_OR_RETURN(const auto outputs, encoder_.drain_pending());
    for (const EncodedOutput& output : outputs) deliver(output);
    return {};
  }

  void deliver(const EncodedOutput& output) {
    const CaptureTime now = CaptureTime::now();
    const CaptureTime captured = take_capture_time(output.time).value_or(now);
    if (output.keyframe) schedule_.on_keyframe_encoded(captured.at);

    const ByteView header = output.keyframe ? encoder_.sequence_header() : ByteView{};
    Bytes unit = common::annexb::prepare_access_unit(output.data, output.keyframe, header);
    if (output.keyframe && !common::annexb::has_sps_and_pps(unit)) {
      kCaptureLog.warn("keyframe without SPS and PPS: the client will drop it");
    }
    stats_.trace_frame(now.at - captured.at, unit.size(), output.keyframe);
    dump_.append(unit);
    sink_.enqueue_frame(std::move(unit), captured.unix_micros, output.keyframe);
    stats_.tick(now.at, sink_.target_bitrate());
  }

  // Also forgets the earlier pictures, which the encoder has skipped.
  std::optional<CaptureTime> take_capture_time(SampleTime time) {
    std::optional<CaptureTime> captured;
    for (; !timings_.empty() && timings_.front().time <= time; timings_.pop_front()) {
      if (timings_.front().time == time) captured = timings_.front().captured;
    }
    return captured;
  }

  Screen& screen_;
  Encoder& encoder_;
  FrameSink& sink_;
  StreamDump& dump_;
  const Instant started_at_ = Clock::now();
  FrameStats stats_{started_at_};
  FrameSchedule schedule_;
  std::deque<Timing> timings_;  // Of the pictures inside the encoder, oldest first.
};

}  // namespace

VideoResult<> capture_loop(Screen& screen, FrameSink& sink, StreamDump& dump) {
  ASSIGN_OR_RETURN(Duplication duplication, Duplication::open(screen, sink));
  const Size captured = duplication.size();
  ASSIGN_OR_RETURN(const auto encoder,
                   screen.create_encoder(fit_for_encoding(captured, kLongestEncodedSide),
                                         sink.target_bitrate()));
  const Size encoded = encoder->size();
  RETURN_IF_ERROR(screen.build_converter(captured, encoded));

  kCaptureLog.info("capturing the primary display", field("width", captured.width),
                   field("height", captured.height), field("encoded_width", encoded.width),
                   field("encoded_height", encoded.height), field("encoder", encoder->name()));
  return Stream(screen, *encoder, sink, dump).run(duplication);
}

}  // namespace velmorak::host
