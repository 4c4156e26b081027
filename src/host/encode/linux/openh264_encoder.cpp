#include "host/encode/linux/openh264_encoder.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "host/encode/linux/picture.h"
#include "host/encode/log.h"

namespace velmorak::host {
namespace {

// Text is sharp at this quantiser. A finer one would only fill the bit rate with nothing to see.
constexpr int kFinestQuantiser = 20;
constexpr int kCoarsestQuantiser = 44;
constexpr unsigned kMostThreads = 4;

struct DestroyCodec {
  void operator()(ISVCEncoder* codec) const { WelsDestroySVCEncoder(codec); }
};
using Codec = std::unique_ptr<ISVCEncoder, DestroyCodec>;

Result<> check(int status, std::string_view step) {
  if (status != cmResultSuccess) return fail("OpenH264 could not {} (error {})", step, status);
  return {};
}

SEncParamExt make_settings(ISVCEncoder& codec, Size size, Bitrate bitrate) {
  SEncParamExt settings{};
  codec.GetDefaultParams(&settings);
  // Its mode for screens takes four times as long.
  settings.iUsageType = CAMERA_VIDEO_REAL_TIME;
  settings.iComplexityMode = LOW_COMPLEXITY;
  settings.iPicWidth = static_cast<int>(size.width);
  settings.iPicHeight = static_cast<int>(size.height);
  settings.fMaxFrameRate = kFrameRate;
  // The other modes count pictures, and a screen has no steady rate of them.
  settings.iRCMode = RC_TIMESTAMP_MODE;
  settings.iTargetBitrate = static_cast<int>(bitrate);
  settings.iMinQp = kFinestQuantiser;
  settings.iMaxQp = kCoarsestQuantiser;
  // Without this it overshoots a low bit rate several times over.
  settings.bEnableFrameSkip = true;
  // The capture loop says when a key frame is due.
  settings.uiIntraPeriod = 0;
  settings.bEnableSceneChangeDetect = false;
  // Both take a small change, such as a typed letter, for a camera's noise.
  settings.bEnableBackgroundDetection = false;
  settings.bEnableAdaptiveQuant = false;
  settings.eSpsPpsIdStrategy = CONSTANT_ID;
  settings.iMultipleThreadIdc = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);

  SSpatialLayerConfig& layer = settings.sSpatialLayers[0];
  layer.iVideoWidth = settings.iPicWidth;
  layer.iVideoHeight = settings.iPicHeight;
  layer.fFrameRate = kFrameRate;
  layer.iSpatialBitrate = settings.iTargetBitrate;
  // A lower level would cap the rates that are set later.
  layer.uiLevelIdc = LEVEL_5_1;
  layer.sSliceArgument.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
  layer.sSliceArgument.uiSliceNum = settings.iMultipleThreadIdc;
  layer.bVideoSignalTypePresent = true;
  layer.uiVideoFormat = VF_UNDEF;
  layer.bFullRange = false;
  layer.bColorDescriptionPresent = true;
  layer.uiColorPrimaries = CP_BT709;
  layer.uiTransferCharacteristics = TRC_BT709;
  layer.uiColorMatrix = CM_BT709;
  return settings;
}

SSourcePicture as_source(const Picture& picture, Duration timestamp) {
  const int width = static_cast<int>(picture.size.width);
  auto* samples = const_cast<std::uint8_t*>(picture.samples.data());  // It only reads them.
  return {.iColorFormat = videoFormatI420,
          .iStride = {width, width / 2, width / 2},
          .pData = {samples, samples + picture.cb_offset(), samples + picture.cr_offset()},
          .iPicWidth = width,
          .iPicHeight = static_cast<int>(picture.size.height),
          .uiTimeStamp = timestamp / 1ms};
}

Bytes join_layers(const SFrameBSInfo& frame) {
  Bytes unit;
  unit.reserve(frame.iFrameSizeInBytes);
  for (const SLayerBSInfo& layer : std::span(frame.sLayerInfo, frame.iLayerNum)) {
    const std::span lengths(layer.pNalLengthInByte, layer.iNalCount);
    append(unit, ByteView(layer.pBsBuf, std::reduce(lengths.begin(), lengths.end())));
  }
  return unit;
}

// OpenH264 answers at once, but keeps to its bit rate by skipping pictures. A skipped one may be
// the last before the screen goes still, so it counts as held until a drain gets it through.
class OpenH264Encoder final : public Encoder {
 public:
  OpenH264Encoder(Codec codec, Size size, Bitrate bitrate)
      : Encoder(bitrate), codec_(std::move(codec)), size_(size) {}

  std::string name() const override { return "OpenH264"; }
  Size size() const override { return size_; }

  VideoResult<std::optional<EncodedOutput>> encode_frame(const Picture& picture, SampleTime time,
                                                         bool force_keyframe) override {
    if (force_keyframe) RETURN_IF_ERROR(check(codec_->ForceIntraFrame(true), "force a key frame"));
    held_ = {&picture, time};
    return encode_held();
  }

  bool holds_frames() const override { return held_.has_value(); }

  VideoResult<std::vector<EncodedOutput>> drain_pending() override {
    std::vector<EncodedOutput> outputs;
    if (!held_) return outputs;
    ASSIGN_OR_RETURN(auto output, encode_held());
    if (output) outputs.push_back(*std::move(output));
    return outputs;
  }

  // Every key frame brings its own.
  ByteView sequence_header() override { return {}; }

 private:
  struct Held {
    const Picture* picture;
    SampleTime time;
  };

  VideoResult<> change_bitrate(Bitrate bitrate) override {
    SBitrateInfo rate{SPATIAL_LAYER_ALL, static_cast<int>(bitrate)};
    return check(codec_->SetOption(ENCODER_OPTION_BITRATE, &rate), "set its bit rate");
  }

  VideoResult<std::optional<EncodedOutput>> encode_held() {
    const SSourcePicture source = as_source(*held_->picture, next_timestamp());
    SFrameBSInfo frame{};
    RETURN_IF_ERROR(check(codec_->EncodeFrame(&source, &frame), "encode a picture"));
    if (frame.eFrameType == videoFrameTypeSkip) return std::nullopt;
    return EncodedOutput{.data = join_layers(frame),
                         .time = std::exchange(held_, std::nullopt)->time,
                         .keyframe = frame.eFrameType == videoFrameTypeIDR};
  }

  // The rate control takes a longer gap for a wrong clock, and gives no credit for it.
  Duration next_timestamp() {
    constexpr Duration kLongestGap = 990ms;
    const Instant now = Clock::now();
    return timestamp_ += std::min(now - std::exchange(last_encoded_at_, now), kLongestGap);
  }

  Codec codec_;
  Size size_;
  Instant last_encoded_at_ = Clock::now();
  Duration timestamp_{};
  std::optional<Held> held_;
};

}  // namespace

VideoResult<std::unique_ptr<Encoder>> create_encoder(Size size, Bitrate bitrate) {
  size = fit_for_encoding(size, kLongestSoftwareSide);

  ISVCEncoder* created = nullptr;
  RETURN_IF_ERROR(check(WelsCreateSVCEncoder(&created), "be created"));
  Codec codec(created);
  // It would write to standard error, past the log.
  int trace_level = WELS_LOG_QUIET;
  codec->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace_level);
  const SEncParamExt settings = make_settings(*codec, size, bitrate);
  RETURN_IF_ERROR(check(codec->InitializeExt(&settings), "be set up"));

  auto encoder = std::make_unique<OpenH264Encoder>(std::move(codec), size, bitrate);
  kEncodeLog.info("H.264 encoder", field("name", encoder->name()), field("width", size.width),
                  field("height", size.height));
  return encoder;
}

}  // namespace velmorak::host
