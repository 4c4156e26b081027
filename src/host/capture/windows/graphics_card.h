#pragma once

#include <d3d11.h>
#include <dxgi1_5.h>

#include <cstdint>

#include "host/encode/windows/com_call.h"

namespace velmorak::host {

// The card that shows the primary display. Only a device on that card can duplicate it.
struct GraphicsCard {
  static WinResult<GraphicsCard> open();

  ComPtr<IDXGIOutput5> output;
  // Safe on any thread, because a hardware encoder uses it from threads of its own.
  ComPtr<ID3D11Device> device;
  ComPtr<ID3D11DeviceContext> context;
  std::uint32_t vendor_id = 0;
};

}  // namespace velmorak::host
