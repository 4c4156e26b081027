/*
 * Provides the device and the numbered images that the other doubles share. An image's number
 * travels as private data on a texture, written by put_image() and read by image_in(), while
 * nv12_pixels() gives the same image as bytes for system memory.
 */
#include "host/capture/windows/doubles/pictures.h"

#include <numeric>

#include "os/windows/system_function.h"

namespace velmorak::test {
namespace {

constexpr GUID kImageKey{0x7d0a6f31, 0x52c4, 0x4e0b, {0x9a, 0x11, 0, 0, 0, 0, 0, 2}};

}  // namespace

ID3D11Device& real_device() {
  // Made on the first call and kept for the life of the process. Callers borrow it and must not
  // release it.
  static ID3D11Device* const device = [] {
    // From the library itself, because the program's import of it leads to the double.
    const auto create =
        os::system_function<decltype(D3D11CreateDevice)>(L"d3d11.dll", "D3D11CreateDevice");
    ID3D11Device* created = nullptr;
    os::check(create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                     nullptr, 0, D3D11_SDK_VERSION, &created, nullptr, nullptr))
        .value();
    return created;
  }();
  return *device;
}

D3D11_TEXTURE2D_DESC description_of(ID3D11Resource* texture) {
  D3D11_TEXTURE2D_DESC description{};
  ComPtr<ID3D11Resource>::share(texture).as<ID3D11Texture2D>().value()->GetDesc(&description);
  return description;
}

host::Size size_of(ID3D11Resource* texture) {
  const D3D11_TEXTURE2D_DESC description = description_of(texture);
  return {description.Width, description.Height};
}

ImageNumber image_in(ID3D11Resource* texture) {
  ImageNumber image = 0;
  UINT size = sizeof image;
  texture->GetPrivateData(kImageKey, &size, &image);
  return image;
}

void put_image(ID3D11Resource* texture, ImageNumber image) {
  texture->SetPrivateData(kImageKey, sizeof image, &image);
}

Bytes nv12_pixels(ImageNumber image, host::Size size, std::size_t row_pitch) {
  // NV12 has a full-height plane of brightness and a half-height plane of colour: 180 lines take
  // 270 rows.
  const std::size_t rows = size.height * 3 / 2;
  Bytes pixels(rows * row_pitch);
  for (std::size_t row = 0; row < rows; ++row) {
    // Each row counts up from its own start, modulo 256: image 2 starts row 0 with 2, row 1 with 9
    // and row 40 with 26 (282 - 256). Bytes between the width and the pitch stay 0.
    std::iota(&pixels[row * row_pitch], &pixels[row * row_pitch] + size.width, image + 7 * row);
  }
  return pixels;
}

}  // namespace velmorak::test
