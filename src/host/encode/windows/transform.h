#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "host/encode/encoder.h"
#include "host/encode/windows/com_call.h"
#include "host/encode/windows/picture.h"

#include <mftransform.h>
#include <strmif.h>

namespace velmorak::host {

// A Media Foundation H.264 transform from its configuration on. The two kinds differ in how a
// picture gets in and in how they say that an output is ready. No call waits longer than a second
// for the transform. Belongs to the capture thread.
class Transform {
 public:
  virtual ~Transform() = default;

  // Once, before anything else.
  WinResult<> configure(Bitrate bitrate);

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] Size size() const { return size_; }

  // These are as for an Encoder.
  WinResult<> set_bitrate(Bitrate bitrate);
  WinResult<std::optional<EncodedOutput>> feed_sample(const Picture& picture, SampleTime time,
                                                      bool force_keyframe);
  [[nodiscard]] bool holds_frames() const { return has_output() || !pending_times_.empty(); }
  WinResult<std::vector<EncodedOutput>> drain_pending();
  ByteView sequence_header();

 protected:
  Transform(ComPtr<IMFTransform> transform, std::string name, Size size)
      : transform_(std::move(transform)), name_(std::move(name)), size_(size) {}

  [[nodiscard]] const ComPtr<IMFTransform>& transform() const { return transform_; }
  [[nodiscard]] bool has_output() const { return !outputs_.empty(); }

  // One `ProcessOutput`. It may succeed without an output.
  WinResult<> drain_output();

  static std::unexpected<os::WinError> stopped_answering();

 private:
  virtual WinResult<ComPtr<IMFMediaBuffer>> wrap_picture(const Picture& picture) = 0;
  // Until the transform will take one picture.
  virtual WinResult<> wait_for_room(Instant deadline) = 0;
  // After a picture went in: until there is an output, or none is to be expected for now.
  virtual WinResult<> wait_for_output(Instant deadline) = 0;
  // After the command to drain: until every output is out and the transform takes input again.
  virtual WinResult<> finish_drain(Instant deadline) = 0;

  WinResult<ComPtr<IMFSample>> make_input_sample(const Picture& picture, SampleTime time);
  WinResult<> read_output_stream_info();
  WinResult<> renegotiate_output_type();
  WinResult<> collect(IMFSample& sample);
  WinResult<Bytes> read_sequence_header();

  ComPtr<IMFTransform> transform_;
  ComPtr<ICodecAPI> codec_api_;
  std::string name_;
  Size size_;

  // Nothing when the transform brings its own output samples.
  std::optional<DWORD> output_buffer_size_;
  std::deque<SampleTime> pending_times_;  // Of the pictures inside the transform.
  std::deque<EncodedOutput> outputs_;     // Not handed out yet.
  Bytes sequence_header_;
  bool discontinuity_ = false;
};

}  // namespace velmorak::host
