/*
 * Runs Microsoft's H.264 encoder on pictures copied out of video memory. For each picture,
 * feed_sample in the base class calls wrap_picture, which copies the texture to the staging one,
 * maps it and packs its rows into a new memory buffer; after ProcessInput it calls
 * wait_for_output, which empties the transform. The one staging texture serves each picture in
 * turn, so a read-back must end before the next begins.
 */
#include "host/encode/windows/software_transform.h"

#include <mferror.h>
#include <wmcodecdsp.h>

#include <algorithm>
#include <utility>

#include "host/encode/windows/media_buffer.h"
#include "host/encode/windows/texture.h"

namespace velmorak::host {
namespace {

// A synchronous transform that works in system memory, which each picture reaches through a staging
// texture.
class SoftwareTransform final : public Transform {
 public:
  SoftwareTransform(ComPtr<IMFTransform> transform, Size size, ID3D11Device& device,
                    ComPtr<ID3D11Texture2D> staging)
      : Transform(std::move(transform), "Microsoft H.264 software encoder", size),
        staging_(std::move(staging)) {
    device.GetImmediateContext(context_.put());
  }

 private:
  WinResult<ComPtr<IMFMediaBuffer>> wrap_picture(const Picture& picture) override {
    // The luma rows, then half as many of interleaved chroma.
    const DWORD length = size().width * (size().height + size().height / 2);
    // For 1920 by 1080 the length is 1920 * (1080 + 540) = 3,110,400 bytes.
    ASSIGN_OR_RETURN(auto buffer, create_memory_buffer(length));
    // A new buffer has a current length of 0, and the lock spans the current length, so without
    // this step no row would be copied.
    RETURN_IF_ERROR(check(buffer->SetCurrentLength(length)));
    ASSIGN_OR_RETURN(const BufferLock lock, BufferLock::lock(*buffer));
    RETURN_IF_ERROR(read_back(picture, lock.bytes()));
    return buffer;
  }

  WinResult<> read_back(const Picture& picture, std::span<std::uint8_t> rows) {
    context_->CopyResource(staging_.get(), picture.texture.get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Map without the do-not-wait flag blocks until the card has finished the copy queued above.
    RETURN_IF_ERROR(check(context_->Map(staging_.get(), 0, D3D11_MAP_READ, 0, &mapped)));
    const auto unmap = [this](const void*) { context_->Unmap(staging_.get(), 0); };
    const std::unique_ptr<const std::uint8_t[], decltype(unmap)> source(
        static_cast<const std::uint8_t*>(mapped.pData), unmap);

    const std::size_t width = size().width;
    for (std::size_t row = 0; row < rows.size() / width; ++row) {
      // The card may pad its rows, so RowPitch can exceed the width. With a width of 1920 and a
      // pitch of 2048, row 1080, the first of chroma, is read at 2,211,840 and written at
      // 2,073,600.
      std::copy_n(&source[row * mapped.RowPitch], width, &rows[row * width]);
    }
    return {};
  }

  // It always has room, because it is emptied after every picture.
  WinResult<> wait_for_room(Instant) override { return {}; }

  WinResult<> wait_for_output(Instant deadline) override { return take_outputs(deadline); }
  WinResult<> finish_drain(Instant deadline) override { return take_outputs(deadline); }

  // A synchronous transform may refuse input for as long as it has an output left.
  WinResult<> take_outputs(Instant deadline) {
    do {
      const auto taken = drain_output();
      // Asking for more input is the normal end, with the outputs collected. A success, with or
      // without an output, leads to another try until the deadline.
      if (!taken && taken.error().code == MF_E_TRANSFORM_NEED_MORE_INPUT) return {};
      RETURN_IF_ERROR(taken);
    } while (Clock::now() < deadline);
    return stopped_answering();
  }

  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<ID3D11Texture2D> staging_;
};

}  // namespace

WinResult<std::unique_ptr<Transform>> create_software_transform(ID3D11Device& device, Size size,
                                                                Bitrate bitrate) {
  ASSIGN_OR_RETURN(auto transform, obtain<IMFTransform>("no software encoder", [](auto out) {
                     return CoCreateInstance(CLSID_CMSH264EncoderMFT, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_PPV_ARGS(out));
                   }));

  D3D11_TEXTURE2D_DESC readable = describe_texture(size, DXGI_FORMAT_NV12, 0);
  // Staging is the usage that the processor can read back, and it allows no bind flags, hence the
  // 0 above.
  readable.Usage = D3D11_USAGE_STAGING;
  readable.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
  ASSIGN_OR_RETURN(auto staging, create_texture(device, readable, "no staging texture"));

  auto software =
      std::make_unique<SoftwareTransform>(std::move(transform), size, device, std::move(staging));
  RETURN_IF_ERROR(software->configure(bitrate));
  return software;
}

}  // namespace velmorak::host
