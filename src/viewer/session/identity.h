#pragma once

#include <string>

#include "proto/device_id.h"

namespace velmorak::viewer {

// How this viewer introduces itself to a host.
struct Identity {
  proto::DeviceId device_id{};
  std::string name;
};

}  // namespace velmorak::viewer
