#pragma once

#include <d3d11.h>

#include <cstddef>

#include "os/windows/com_ptr.h"

namespace velmorak::host {

// The most pictures that a transform may hold without an output, and so may still read. With one
// more it counts as stuck.
inline constexpr std::size_t kMostPicturesInside = 8;

// NV12, in video memory.
struct Picture {
  os::ComPtr<ID3D11Texture2D> texture;
};

}  // namespace velmorak::host
