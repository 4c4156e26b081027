#pragma once

#include <d3d11.h>

#include "os/windows/com_ptr.h"

namespace velmorak::host {

// NV12, in video memory.
struct Picture {
  os::ComPtr<ID3D11Texture2D> texture;
};

}  // namespace velmorak::host
