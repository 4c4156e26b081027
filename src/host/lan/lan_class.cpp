/*
 * Compares a peer's address with the PC's own networks.
 */
#include "host/lan/lan_class.h"

#include "common/network/local_network.h"

namespace velmorak::host {

LanClass lan_class(const std::optional<IpAddress>& peer) {
  if (!peer) return LanClass::Remote;
  const auto networks = common::network::local_addresses();
  if (common::network::is_on_local_network(*peer, networks)) return LanClass::Local;
  // Without networks to compare with, "not local" would prove nothing, hence the separate answer.
  return networks.empty() ? LanClass::NoLocalNetwork : LanClass::Remote;
}

}  // namespace velmorak::host
