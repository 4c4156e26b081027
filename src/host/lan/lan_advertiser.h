#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "p2p/dns_sd/daemon.h"
#include "p2p/endpoint.h"
#include "proto/device_id.h"

namespace velmorak::host {

// What viewers on the local network learn about this host without connecting to it.
struct LanIdentity {
  std::string name;
  std::uint16_t port = 0;
  std::string node_id;
  proto::DeviceId device_id{};
};

// Keeps the host listed among the nearby computers. Any thread may use it.
class LanAdvertiser {
 public:
  static Result<std::unique_ptr<LanAdvertiser>> start(LanIdentity identity, bool allowed);

  LanAdvertiser(const LanAdvertiser&) = delete;
  LanAdvertiser& operator=(const LanAdvertiser&) = delete;
  // Says goodbye, so that viewers drop the host at once. Waits for that two seconds at most.
  ~LanAdvertiser();

  // Announces whether the host takes pairing requests.
  void set_pair(bool allowed) const;

 private:
  LanAdvertiser(p2p::dns_sd::Daemon daemon, LanIdentity identity)
      : daemon_(std::move(daemon)), identity_(std::move(identity)) {}

  p2p::dns_sd::Daemon daemon_;
  LanIdentity identity_;
};

// Null, after logging why, when that fails: the host can still be reached by its ticket.
[[nodiscard]] std::unique_ptr<LanAdvertiser> advertise_mdns(const p2p::Endpoint& endpoint,
                                                            const std::string& name,
                                                            const proto::DeviceId& device_id,
                                                            bool allowed);

}  // namespace velmorak::host
