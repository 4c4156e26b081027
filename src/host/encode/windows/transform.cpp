/*
 * Drives a Media Foundation transform through its stream. configure sets the types and starts
 * streaming; feed_sample then waits for room, puts one picture in, waits for output and hands out
 * the oldest, while drain_pending takes out everything left. The derived class supplies the
 * waiting and gets its outputs through drain_output, which passes a sample to collect and so into
 * outputs_. pending_times_ follows the pictures inside and limits how many there may be.
 */
#include "host/encode/windows/transform.h"

#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/annexb.h"
#include "host/encode/log.h"
#include "host/encode/windows/media_buffer.h"
#include "host/encode/windows/transform_settings.h"

namespace velmorak::host {
namespace {

constexpr Duration kTimeLimit = 1s;
// SampleTime counts go to Media Foundation as they are, so its unit must be 100 nanoseconds. The
// division drops any remainder: at 60 frames a second it would give 166,666.
constexpr SampleTime kSampleDuration = SampleTime(1s) / kFrameRate;
constexpr DWORD kSmallestOutputBuffer = 1 << 20;

// Not every encoder marks its key frames.
bool is_keyframe(IMFSample& sample, ByteView data) {
  namespace annexb = common::annexb;
  UINT32 clean_point = 0;
  if (SUCCEEDED(sample.GetUINT32(MFSampleExtension_CleanPoint, &clean_point)) && clean_point) {
    return true;
  }
  // There was no mark, or a mark of 0, so the data decides: one IDR slice among its NAL units
  // makes it a key frame.
  return std::ranges::count(annexb::split_annexb(data), annexb::NalType::IdrSlice,
                            annexb::nal_type) != 0;
}

}  // namespace

WinResult<> Transform::configure(Bitrate bitrate) {
  ASSIGN_OR_RETURN(codec_api_, apply_settings(transform_, size_, bitrate));
  // The buffer needs depend on the output type, so this must follow apply_settings.
  RETURN_IF_ERROR(read_output_stream_info());
  RETURN_IF_ERROR(check(transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING, 0)));
  RETURN_IF_ERROR(check(transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, 0)));
  kEncodeLog.info("H.264 encoder", field("name", name_), field("width", size_.width),
                  field("height", size_.height));
  return {};
}

WinResult<> Transform::read_output_stream_info() {
  MFT_OUTPUT_STREAM_INFO info{};
  RETURN_IF_ERROR(check(transform_->GetOutputStreamInfo(0, &info)));
  if (info.dwFlags & (MFT_OUTPUT_STREAM_PROVIDES_SAMPLES | MFT_OUTPUT_STREAM_CAN_PROVIDE_SAMPLES)) {
    output_buffer_size_.reset();
  } else {
    output_buffer_size_ = std::max(info.cbSize, kSmallestOutputBuffer);
  }
  return {};
}

WinResult<> Transform::set_bitrate(Bitrate bitrate) {
  return set_codec_value(*codec_api_, CODECAPI_AVEncCommonMeanBitRate, bitrate);
}

WinResult<std::optional<EncodedOutput>> Transform::feed_sample(const Picture& picture,
                                                               SampleTime time,
                                                               bool force_keyframe) {
  ASSIGN_OR_RETURN(const auto sample, make_input_sample(picture, time));
  const Instant deadline = Clock::now() + kTimeLimit;
  RETURN_IF_ERROR(wait_for_room(deadline));
  // With 8 pictures inside and no output that accounts for them, the ninth is refused here, before
  // ProcessInput can take it.
  if (pending_times_.size() >= kMostPicturesInside) return stopped_answering();

  if (force_keyframe) {
    RETURN_IF_ERROR(set_codec_value(*codec_api_, CODECAPI_AVEncVideoForceKeyFrame, 1));
  }
  RETURN_IF_ERROR(check(transform_->ProcessInput(0, sample.get(), 0)));
  // Recorded after the input was accepted, so a refused picture leaves no time behind that would
  // count as inside.
  pending_times_.push_back(time);

  RETURN_IF_ERROR(wait_for_output(deadline));
  if (outputs_.empty()) return std::nullopt;
  EncodedOutput oldest = std::move(outputs_.front());
  outputs_.pop_front();
  return oldest;
}

WinResult<ComPtr<IMFSample>> Transform::make_input_sample(const Picture& picture, SampleTime time) {
  ASSIGN_OR_RETURN(const auto buffer, wrap_picture(picture));
  ASSIGN_OR_RETURN(auto sample, create_sample(*buffer));
  RETURN_IF_ERROR(check(sample->SetSampleTime(time.count())));
  RETURN_IF_ERROR(check(sample->SetSampleDuration(kSampleDuration.count())));
  // Set by a drain: the first sample after it is marked as a break in the stream, and the exchange
  // clears the flag for the next one.
  if (std::exchange(discontinuity_, false)) {
    RETURN_IF_ERROR(check(sample->SetUINT32(MFSampleExtension_Discontinuity, TRUE)));
  }
  return sample;
}

WinResult<std::vector<EncodedOutput>> Transform::drain_pending() {
  RETURN_IF_ERROR(check(transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0)));
  RETURN_IF_ERROR(finish_drain(Clock::now() + kTimeLimit));
  // Nothing is inside after a drain, so the times of pictures that gave no output must not count
  // against the limit.
  pending_times_.clear();
  discontinuity_ = true;

  auto outputs = std::exchange(outputs_, {});
  return std::vector(std::move_iterator(outputs.begin()), std::move_iterator(outputs.end()));
}

WinResult<> Transform::drain_output() {
  ComPtr<IMFSample> sample;
  if (output_buffer_size_) {
    ASSIGN_OR_RETURN(const auto buffer, create_memory_buffer(*output_buffer_size_));
    ASSIGN_OR_RETURN(sample, create_sample(*buffer));
  }
  MFT_OUTPUT_DATA_BUFFER output{.dwStreamID = 0, .pSample = sample.get()};
  DWORD status = 0;
  const HRESULT processed = transform_->ProcessOutput(0, 1, &output, &status);
  // Whatever the transform has put there is ours to release, even after a failure.
  const auto events = ComPtr<IMFCollection>::adopt(output.pEvents);
  // A different pointer is the transform's own sample, and adopting takes over its reference
  // without adding one. If ours was left in place, `sample` already owns it.
  if (output.pSample != sample.get()) sample = ComPtr<IMFSample>::adopt(output.pSample);

  // No data comes with a stream change; the caller gets a success without an output and has to ask
  // again.
  if (processed == MF_E_TRANSFORM_STREAM_CHANGE) return renegotiate_output_type();
  RETURN_IF_ERROR(check(processed));
  if (!sample) return win_fail("encoder output without a sample");
  return collect(*sample);
}

WinResult<> Transform::renegotiate_output_type() {
  ASSIGN_OR_RETURN(const auto type, obtain<IMFMediaType>("no media type", [&](auto out) {
                     return transform_->GetOutputAvailableType(0, 0, out);
                   }));
  RETURN_IF_ERROR(check(transform_->SetOutputType(0, type.get(), 0)));
  // The cached header described the old type; sequence_header reads a new one when next asked.
  sequence_header_.clear();
  kEncodeLog.info("encoder renegotiated its output type");
  // A new type may need larger buffers.
  return read_output_stream_info();
}

WinResult<> Transform::collect(IMFSample& sample) {
  ASSIGN_OR_RETURN(Bytes data, read_sample(sample));
  const bool keyframe = is_keyframe(sample, data);

  SampleTime time = pending_times_.empty() ? SampleTime{} : pending_times_.front();
  if (LONGLONG stamped = 0; SUCCEEDED(sample.GetSampleTime(&stamped))) time = SampleTime(stamped);
  // Everything up to this time counts as having left the transform. With 10, 20 and 30 pending, an
  // output stamped 20 leaves 30.
  std::erase_if(pending_times_, [&](SampleTime pending) { return pending <= time; });

  outputs_.push_back({std::move(data), time, keyframe});
  return {};
}

ByteView Transform::sequence_header() {
  if (!sequence_header_.empty()) return sequence_header_;
  if (auto header = read_sequence_header()) {
    sequence_header_ = *std::move(header);
  } else {
    // The member stays empty, so the caller gets an empty view and the next call tries again.
    kEncodeLog.warn("encoder: no sequence header: {}", header.error());
  }
  return sequence_header_;
}

WinResult<Bytes> Transform::read_sequence_header() {
  ASSIGN_OR_RETURN(const auto type, obtain<IMFMediaType>("no media type", [&](auto out) {
                     return transform_->GetOutputCurrentType(0, out);
                   }));
  UINT32 size = 0;
  RETURN_IF_ERROR(check(type->GetBlobSize(MF_MT_MPEG_SEQUENCE_HEADER, &size)));
  Bytes header(size);
  RETURN_IF_ERROR(check(type->GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), size, nullptr)));
  return header;
}

std::unexpected<os::WinError> Transform::stopped_answering() {
  return win_fail("the H.264 encoder stopped answering");
}

}  // namespace velmorak::host
