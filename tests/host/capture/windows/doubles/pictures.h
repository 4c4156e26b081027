#pragma once

#include <d3d11.h>

#include <cstdint>

#include "base/bytes.h"
#include "host/capture/windows/doubles/com_double.h"
#include "host/encode/size.h"

// Wine makes NV12 textures but moves no pixels in them. So the desktop's images are numbered, and
// what a texture holds is the number of an image.

namespace velmorak::test {

using ImageNumber = std::uint8_t;

// Wine's own device, which lacks only the video parts.
ID3D11Device& real_device();

D3D11_TEXTURE2D_DESC description_of(ID3D11Resource* texture);
host::Size size_of(ID3D11Resource* texture);

// 0 until something is written.
ImageNumber image_in(ID3D11Resource* texture);
void put_image(ID3D11Resource* texture, ImageNumber image);

// The image in system memory: NV12 that starts with its number and differs from row to row.
Bytes nv12_pixels(ImageNumber image, host::Size size, std::size_t row_pitch);

}  // namespace velmorak::test
