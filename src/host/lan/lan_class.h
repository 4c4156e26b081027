#pragma once

#include <optional>

#include "base/ip_address.h"
#include "host/session/host_config.h"

namespace velmorak::host {

// Where a peer is, by the networks that the PC is attached to now. A relayed path has no address.
[[nodiscard]] LanClass lan_class(const std::optional<IpAddress>& peer);

}  // namespace velmorak::host
