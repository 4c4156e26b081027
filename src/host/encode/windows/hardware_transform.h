#pragma once

#include <memory>

#include "host/encode/windows/transform.h"

namespace velmorak::host {

// The encoder on the graphics card of `device`, whose PCI vendor is `vendor_id`, configured.
WinResult<std::unique_ptr<Transform>> create_hardware_transform(ID3D11Device& device,
                                                                std::uint32_t vendor_id, Size size,
                                                                Bitrate bitrate);

}  // namespace velmorak::host
