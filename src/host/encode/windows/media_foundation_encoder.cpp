/*
 * Presents one Transform as an Encoder and chooses which kind it is. create_encoder tries the
 * graphics card first and gives that encoder the device as a fallback; while the device is held, a
 * failure in encode_frame or drain_pending swaps in the software transform and feeds the newest
 * picture again. The first output from encode_frame drops the device, and later failures go to the
 * caller. MediaFoundation must be started before and must outlive the encoder.
 */
#include "host/encode/windows/media_foundation_encoder.h"

#include <mfapi.h>

#include "base/text.h"
#include "host/encode/log.h"
#include "host/encode/windows/hardware_transform.h"
#include "host/encode/windows/media_foundation_library.h"
#include "host/encode/windows/software_transform.h"
#include "os/environment.h"

namespace velmorak::host {
namespace {

class MediaFoundationEncoder final : public Encoder {
 public:
  // With a `fallback_device`, the software encoder takes over if this one fails from the start.
  MediaFoundationEncoder(std::unique_ptr<Transform> transform, Bitrate bitrate,
                         ComPtr<ID3D11Device> fallback_device = {})
      : Encoder(bitrate),
        transform_(std::move(transform)),
        fallback_device_(std::move(fallback_device)) {}

  std::string name() const override { return transform_->name(); }
  Size size() const override { return transform_->size(); }

  VideoResult<std::optional<EncodedOutput>> encode_frame(const Picture& picture, SampleTime time,
                                                         bool force_keyframe) override {
    // Kept before feeding, so that drain_pending can feed the picture again after a fallback. It
    // is a plain pointer, so the picture must stay alive and unchanged until then.
    newest_ = {&picture, time};
    auto fed = transform_->feed_sample(picture, time, force_keyframe);
    if (!fed && fallback_device_) {
      RETURN_IF_ERROR(fall_back(fed.error()));
      fed = transform_->feed_sample(picture, time, force_keyframe);
    }
    ASSIGN_OR_RETURN(auto output, std::move(fed));
    // An output shows that the encoder works, so the fallback is given up for good. An empty
    // result, as from a card that is still filling up, keeps it.
    if (output) fallback_device_.reset();
    return output;
  }

  bool holds_frames() const override { return transform_->holds_frames(); }

  VideoResult<std::vector<EncodedOutput>> drain_pending() override {
    // A card is slow to start, so its first output, or its failure, often comes only now.
    auto drained = transform_->drain_pending();
    if (drained || !fallback_device_) return drained;

    RETURN_IF_ERROR(fall_back(drained.error()));
    // The newest picture alone is fed again; older ones inside the failed transform are lost. A
    // key frame is forced whatever encode_frame was asked, because Input does not keep that flag.
    ASSIGN_OR_RETURN(auto first, transform_->feed_sample(*newest_.picture, newest_.time, true));
    if (!first) return transform_->drain_pending();
    return std::vector{*std::move(first)};
  }

  ByteView sequence_header() override { return transform_->sequence_header(); }

 private:
  struct Input {
    const Picture* picture = nullptr;
    SampleTime time{};
  };

  VideoResult<> change_bitrate(Bitrate bitrate) override {
    return transform_->set_bitrate(bitrate);
  }

  // The size stays, however large, because the converter has been built for it.
  WinResult<> fall_back(const os::WinError& cause) {
    kEncodeLog.warn(
        "the hardware H.264 encoder failed on its first frame, using Microsoft's software one: {}",
        cause);
    // Emptying the member first means that this runs at most once: a later failure of the software
    // transform finds no fallback device and is returned.
    const auto device = std::exchange(fallback_device_, {});
    ASSIGN_OR_RETURN(transform_, create_software_transform(*device, size(), bitrate()));
    return {};
  }

  std::unique_ptr<Transform> transform_;
  ComPtr<ID3D11Device> fallback_device_;
  Input newest_;
};

bool software_is_asked_for() {
  const auto name = os::environment_text("VELMORAK_ENCODER");
  if (!name) return false;
  if (ascii_lower(*name) == "software") return true;
  kEncodeLog.warn("VELMORAK_ENCODER is not software; ignoring it", field("name", *name));
  return false;
}

}  // namespace

WinResult<MediaFoundation> MediaFoundation::start() {
  if (!has_media_foundation()) return win_fail("this Windows has no Media Foundation");
  // COM is entered before Media Foundation starts. If MFStartup fails, the local apartment goes
  // out of scope and no MediaFoundation exists to shut down.
  ASSIGN_OR_RETURN(auto apartment, os::ComApartment::enter(COINIT_MULTITHREADED));
  RETURN_IF_ERROR(check(MFStartup(MF_VERSION, MFSTARTUP_FULL)));
  return MediaFoundation(std::move(apartment));
}

MediaFoundation::~MediaFoundation() {
  // A moved-from object has started_ false, so one start gets one shutdown. The body runs before
  // apartment_ is destroyed, so COM outlasts Media Foundation.
  if (started_) MFShutdown();
}

WinResult<std::unique_ptr<Encoder>> create_encoder(const ComPtr<ID3D11Device>& device,
                                                   std::uint32_t vendor_id, Size size,
                                                   Bitrate bitrate) {
  if (!software_is_asked_for()) {
    auto hardware = create_hardware_transform(*device, vendor_id, size, bitrate);
    if (hardware) {
      return std::make_unique<MediaFoundationEncoder>(*std::move(hardware), bitrate, device);
    }
    kEncodeLog.warn("no hardware H.264 encoder, using Microsoft's software one: {}",
                    hardware.error());
  }
  ASSIGN_OR_RETURN(
      auto software,
      create_software_transform(*device, fit_for_encoding(size, kLongestSoftwareSide), bitrate));
  return std::make_unique<MediaFoundationEncoder>(std::move(software), bitrate);
}

}  // namespace velmorak::host
