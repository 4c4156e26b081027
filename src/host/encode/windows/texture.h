/*
 * Describes and creates single Direct3D textures; a caller may change the description between the
 * two steps, as is done for a staging texture.
 */
#pragma once

#include <d3d11.h>

#include "host/encode/size.h"
#include "host/encode/windows/com_call.h"

namespace velmorak::host {

// One picture without mip levels, in video memory.
inline D3D11_TEXTURE2D_DESC describe_texture(Size size, DXGI_FORMAT format, UINT bind_flags) {
  return {.Width = size.width,
          .Height = size.height,
          .MipLevels = 1,
          .ArraySize = 1,
          .Format = format,
          .SampleDesc = {.Count = 1, .Quality = 0},
          .Usage = D3D11_USAGE_DEFAULT,
          .BindFlags = bind_flags};
}

inline WinResult<ComPtr<ID3D11Texture2D>> create_texture(ID3D11Device& device,
                                                         const D3D11_TEXTURE2D_DESC& description,
                                                         const char* missing = "no texture") {
  // No initial data is given, so the contents are undefined until something is drawn or copied in.
  // `missing` is the error text handed to obtain.
  return obtain<ID3D11Texture2D>(
      missing, [&](auto out) { return device.CreateTexture2D(&description, nullptr, out); });
}

}  // namespace velmorak::host
