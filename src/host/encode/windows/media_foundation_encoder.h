#pragma once

#include <memory>
#include <utility>

#include "host/encode/encoder.h"
#include "host/encode/windows/com_call.h"
#include "host/encode/windows/picture.h"

namespace velmorak::host {

// Keeps COM and Media Foundation started on the thread that made it. Their objects must go first.
class MediaFoundation {
 public:
  static WinResult<MediaFoundation> start();

  MediaFoundation(MediaFoundation&& other) noexcept
      : apartment_(std::move(other.apartment_)), started_(std::exchange(other.started_, false)) {}
  ~MediaFoundation();

 private:
  explicit MediaFoundation(os::ComApartment apartment) : apartment_(std::move(apartment)) {}

  os::ComApartment apartment_;
  bool started_ = true;
};

// The encoder of the graphics card that `device` is on, whose PCI vendor is `vendor_id`. When that
// cannot be had, or VELMORAK_ENCODER is "software", it is Microsoft's, at a smaller size if need
// be.
WinResult<std::unique_ptr<Encoder>> create_encoder(const ComPtr<ID3D11Device>& device,
                                                   std::uint32_t vendor_id, Size size,
                                                   Bitrate bitrate);

}  // namespace velmorak::host
