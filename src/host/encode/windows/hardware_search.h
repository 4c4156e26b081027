#pragma once

#include <cstdint>
#include <string>

#include "host/encode/windows/com_call.h"

#include <mfobjects.h>

namespace velmorak::host {

struct HardwareEncoder {
  ComPtr<IMFActivate> activation;
  std::string name;
};

// The system's first choice among the H.264 encoders of one PCI vendor. On a PC with two graphics
// cards, only the encoder of the card that holds the pictures can read them.
WinResult<HardwareEncoder> find_hardware_encoder(std::uint32_t vendor_id);

}  // namespace velmorak::host
