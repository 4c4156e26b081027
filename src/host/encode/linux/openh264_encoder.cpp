#include "host/encode/linux/openh264_encoder.h"

#include <wels/codec_api.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <utility>

#include "base/clock.h"
#include "host/encode/linux/picture.h"
#include "host/encode/linux/rate_control.h"
#include "host/encode/log.h"

namespace velmorak::host {
namespace {

constexpr unsigned kMostThreads = 4;

struct DestroyCodec {
  void operator()(ISVCEncoder* codec) const { WelsDestroySVCEncoder(codec); }
};
using Codec = std::unique_ptr<ISVCEncoder, DestroyCodec>;

Result<> check(int status, std::string_view step) {
  if (status != cmResultSuccess) return fail("OpenH264 could not {} (error {})", step, status);
  return {};
}

SEncParamExt make_settings(ISVCEncoder& codec, Size size) {
  SEncParamExt settings{};
  codec.GetDefaultParams(&settings);
  // Its mode for screens takes four times as long.
  settings.iUsageType = CAMERA_VIDEO_REAL_TIME;
  settings.iComplexityMode = LOW_COMPLEXITY;
  settings.iPicWidth = static_cast<int>(size.width);
  settings.iPicHeight = static_cast<int>(size.height);
  settings.fMaxFrameRate = kFrameRate;
  // Its own rate control is made for cameras. See RateControl.
  settings.iRCMode = RC_OFF_MODE;
  settings.bEnableFrameSkip = false;
  // CABAC saves a seventh of the bits. Deblocking takes time at both ends, and blurs text.
  settings.iEntropyCodingModeFlag = 1;
  settings.iLoopFilterDisableIdc = 1;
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
  layer.iDLayerQp = RateControl::kSharp;
  layer.uiProfileIdc = PRO_MAIN;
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

SSourcePicture as_source(const Picture& picture) {
  const int width = static_cast<int>(picture.size.width);
  auto* samples = const_cast<std::uint8_t*>(picture.samples.data());  // It only reads them.
  return {.iColorFormat = videoFormatI420,
          .iStride = {width, width / 2, width / 2},
          .pData = {samples, samples + picture.cb_offset(), samples + picture.cr_offset()},
          .iPicWidth = width,
          .iPicHeight = static_cast<int>(picture.size.height)};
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

// OpenH264 answers at once, but a picture may be skipped or coarse for the sake of the bit rate. It
// may be the last before the screen goes still, so it counts as held until drains have made it
// sharp.
class OpenH264Encoder final : public Encoder {
 public:
  OpenH264Encoder(Codec codec, const SEncParamExt& settings, Size size, Bitrate bitrate)
      : Encoder(bitrate), codec_(std::move(codec)), settings_(settings), size_(size) {}

  std::string name() const override { return "OpenH264"; }
  Size size() const override { return size_; }

  VideoResult<std::optional<EncodedOutput>> encode_frame(const Picture& picture, SampleTime time,
                                                         bool force_keyframe) override {
    keyframe_due_ |= force_keyframe;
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

  // The rate control is told the rate with each picture.
  VideoResult<> change_bitrate(Bitrate) override { return {}; }

  VideoResult<std::optional<EncodedOutput>> encode_held() {
    const auto quantiser = rate_control_.choose_quantiser(keyframe_due_, bitrate(), Clock::now());
    if (!quantiser) return std::nullopt;
    RETURN_IF_ERROR(set_quantiser(*quantiser));
    if (std::exchange(keyframe_due_, false)) {
      RETURN_IF_ERROR(check(codec_->ForceIntraFrame(true), "force a key frame"));
    }

    const SSourcePicture source = as_source(*held_->picture);
    SFrameBSInfo frame{};
    RETURN_IF_ERROR(check(codec_->EncodeFrame(&source, &frame), "encode a picture"));
    EncodedOutput output{join_layers(frame), held_->time, frame.eFrameType == videoFrameTypeIDR};
    rate_control_.on_encoded(output.keyframe, output.data.size(), bitrate());
    if (!rate_control_.left_coarse()) held_.reset();
    return output;
  }

  Result<> set_quantiser(int quantiser) {
    if (std::exchange(settings_.sSpatialLayers[0].iDLayerQp, quantiser) == quantiser) return {};
    return check(codec_->SetOption(ENCODER_OPTION_SVC_ENCODE_PARAM_EXT, &settings_),
                 "set its quantiser");
  }

  Codec codec_;
  SEncParamExt settings_;
  Size size_;
  RateControl rate_control_;
  bool keyframe_due_ = false;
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
  const SEncParamExt settings = make_settings(*codec, size);
  RETURN_IF_ERROR(check(codec->InitializeExt(&settings), "be set up"));

  auto encoder = std::make_unique<OpenH264Encoder>(std::move(codec), settings, size, bitrate);
  kEncodeLog.info("H.264 encoder", field("name", encoder->name()), field("width", size.width),
                  field("height", size.height));
  return encoder;
}

}  // namespace velmorak::host
