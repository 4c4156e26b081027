#pragma once

#include <memory>

#include "host/encode/windows/transform.h"

namespace velmorak::host {

// Microsoft's own encoder, configured, at exactly this size.
WinResult<std::unique_ptr<Transform>> create_software_transform(ID3D11Device& device, Size size,
                                                                Bitrate bitrate);

}  // namespace velmorak::host
