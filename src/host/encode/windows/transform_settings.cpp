/*
 * Sets up an encoder transform before streaming: low latency, then the codec properties, then the
 * output type and the input type. Properties that the encoder refuses are logged and passed over,
 * whereas a missing ICodecAPI or a type that is refused in the end stops the setup. apply_settings
 * returns the codec interface, through which set_codec_value can still change the bit rate or
 * force a key frame later.
 */
#include "host/encode/windows/transform_settings.h"

#include <codecapi.h>
#include <mfapi.h>

#include "host/encode/log.h"

namespace velmorak::host {
namespace {

// Two seconds of pictures: at 60 a second it would be 120.
constexpr ULONG kPicturesInAGroup = 2 * kFrameRate;

bool warn_if_refused(std::string_view label, const WinResult<>& set) {
  if (!set) kEncodeLog.warn("encoder: {}: {}", label, set.error());
  return set.has_value();
}

WinResult<> set_codec_flag(ICodecAPI& codec, const GUID& property) {
  VARIANT variant{};
  // The tag must name the field that is filled: VT_BOOL goes with boolVal, whose true is
  // VARIANT_TRUE, which is -1 and not 1.
  variant.vt = VT_BOOL;
  variant.boolVal = VARIANT_TRUE;
  return check(codec.SetValue(&property, &variant));
}

void set_codec_properties(ICodecAPI& codec, Bitrate bitrate) {
  const auto set = [&](std::string_view label, const GUID& property, ULONG value) {
    return warn_if_refused(label, set_codec_value(codec, property, value));
  };
  const GUID& rate_control = CODECAPI_AVEncCommonRateControlMode;
  // Low-delay VBR is the first choice. CBR is tried if that is refused, and if both are, the
  // encoder keeps the mode it had.
  if (!set("low-delay VBR", rate_control, eAVEncCommonRateControlMode_LowDelayVBR)) {
    set("CBR", rate_control, eAVEncCommonRateControlMode_CBR);
  }
  set("bit rate", CODECAPI_AVEncCommonMeanBitRate, bitrate);
  warn_if_refused("low latency", set_codec_flag(codec, CODECAPI_AVLowLatencyMode));
  set("no B-frames", CODECAPI_AVEncMPVDefaultBPictureCount, 0);
  set("GOP size", CODECAPI_AVEncMPVGOPSize, kPicturesInAGroup);
}

// Media Foundation keeps such pairs in one 64-bit attribute, the first in the high half. 1920 by
// 1080 gives 1920 * 2^32 + 1080 = 8,246,337,209,400. Widening before the shift keeps the high half
// from being lost.
constexpr UINT64 pack(UINT32 high, UINT32 low) { return UINT64{high} << 32 | low; }

// The colours are described as the video processor writes them.
WinResult<ComPtr<IMFMediaType>> create_video_type(const GUID& subtype, Size size) {
  ASSIGN_OR_RETURN(auto type, obtain<IMFMediaType>("no media type", MFCreateMediaType));
  RETURN_IF_ERROR(check(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)));
  RETURN_IF_ERROR(check(type->SetGUID(MF_MT_SUBTYPE, subtype)));
  RETURN_IF_ERROR(check(type->SetUINT64(MF_MT_FRAME_SIZE, pack(size.width, size.height))));
  RETURN_IF_ERROR(check(type->SetUINT64(MF_MT_FRAME_RATE, pack(kFrameRate, 1))));
  RETURN_IF_ERROR(check(type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, pack(1, 1))));
  RETURN_IF_ERROR(check(type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive)));
  RETURN_IF_ERROR(check(type->SetUINT32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709)));
  RETURN_IF_ERROR(check(type->SetUINT32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_709)));
  RETURN_IF_ERROR(check(type->SetUINT32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709)));
  // Luma runs from 16 for black to 235 for white; a label that differs from the pixels would make
  // a decoder show the wrong contrast.
  RETURN_IF_ERROR(check(type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE, MFNominalRange_16_235)));
  return type;
}

WinResult<ComPtr<IMFMediaType>> create_output_type(Size size, Bitrate bitrate, UINT32 profile) {
  ASSIGN_OR_RETURN(auto type, create_video_type(MFVideoFormat_H264, size));
  RETURN_IF_ERROR(check(type->SetUINT32(MF_MT_AVG_BITRATE, bitrate)));
  RETURN_IF_ERROR(check(type->SetUINT32(MF_MT_MPEG2_PROFILE, profile)));
  return type;
}

WinResult<> set_output_type(IMFTransform& transform, Size size, Bitrate bitrate) {
  ASSIGN_OR_RETURN(const auto high, create_output_type(size, bitrate, eAVEncH264VProfile_High));
  const auto set = check(transform.SetOutputType(0, high.get(), 0));
  if (set) return {};

  kEncodeLog.warn("encoder: High profile: {}; trying Main", set.error());
  ASSIGN_OR_RETURN(const auto main, create_output_type(size, bitrate, eAVEncH264VProfile_Main));
  // A refusal of High is passed over with a warning, but a refusal of Main goes to the caller.
  return check(transform.SetOutputType(0, main.get(), 0));
}

}  // namespace

WinResult<ComPtr<ICodecAPI>> apply_settings(const ComPtr<IMFTransform>& transform, Size size,
                                            Bitrate bitrate) {
  warn_if_refused("MF_LOW_LATENCY", set_transform_flag(*transform, MF_LOW_LATENCY));
  ASSIGN_OR_RETURN(auto codec, transform.as<ICodecAPI>(IID_ICodecAPI));
  set_codec_properties(*codec, bitrate);

  // The output type goes first, because Microsoft's H.264 encoder takes no input type until its
  // output type is set.
  RETURN_IF_ERROR(set_output_type(*transform, size, bitrate));
  ASSIGN_OR_RETURN(const auto input, create_video_type(MFVideoFormat_NV12, size));
  RETURN_IF_ERROR(check(transform->SetInputType(0, input.get(), 0)));
  return codec;
}

WinResult<> set_codec_value(ICodecAPI& codec, const GUID& property, ULONG value) {
  VARIANT variant{};
  variant.vt = VT_UI4;
  variant.ulVal = value;
  return check(codec.SetValue(&property, &variant));
}

WinResult<> set_transform_flag(IMFTransform& transform, const GUID& attribute) {
  ASSIGN_OR_RETURN(const auto attributes, obtain<IMFAttributes>("no attributes", [&](auto out) {
                     return transform.GetAttributes(out);
                   }));
  return check(attributes->SetUINT32(attribute, TRUE));
}

}  // namespace velmorak::host
