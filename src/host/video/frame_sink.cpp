#include "host/video/frame_sink.h"

#include <utility>

#include "base/log.h"
#include "proto/frame.h"

namespace velmorak::host {
namespace {

constexpr Logger kLog{"velmorak_host::video"};

}  // namespace

FrameSink::FrameSink(std::shared_ptr<VideoShared> shared, std::uint32_t display_id)
    : shared_(std::move(shared)), display_id_(display_id), last_bitrate_(shared_->bitrate) {}

void FrameSink::set_bitrate(Bitrate bitrate, bool changeable) {
  if (std::exchange(last_bitrate_, bitrate) != bitrate) shared_->queue.set_bitrate(bitrate);
  if (!changeable) shared_->bitrate_fixed = true;
  shared_->encoder_running = true;
}

void FrameSink::enqueue_frame(Bytes unit, std::uint64_t capture_micros, bool is_keyframe) {
  const proto::VideoFrameHeader header{.display_id = display_id_,
                                       .sequence = next_sequence_++,
                                       .pts_micros = capture_micros,
                                       .is_keyframe = is_keyframe,
                                       .codec = proto::VideoCodec::H264};
  auto frame = proto::encode_message(proto::VideoFrame{header, std::move(unit)});
  if (!frame) return kLog.error("encoding a video frame: {}", frame.error());
  if (shared_->queue.push(*std::move(frame), is_keyframe)) shared_->wake.notify();
}

void FrameSink::report_failure(std::string_view cause) {
  // A display that has streamed before is worth another try.
  shared_->send_notice(StreamNotice::cannot_stream(cause, next_sequence_ != 0));
}

}  // namespace velmorak::host
