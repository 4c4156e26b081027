#pragma once

#include <d3d11.h>

#include <vector>

#include "host/capture/windows/doubles/pictures.h"

namespace velmorak::test {

struct DeviceRecord {
  bool multithread_protected = false;
  std::vector<ComPtr<ID3D11Texture2D>> textures;  // All that were made, in order.
  std::vector<ID3D11Resource*> conversion_targets;
  int read_backs = 0;
};

// Wine's device with a video processor and NV12 targets added.
HRESULT create_device_double(DeviceRecord& record, ID3D11Device** device,
                             ID3D11DeviceContext** context);

}  // namespace velmorak::test
