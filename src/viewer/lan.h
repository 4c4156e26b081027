#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/ip_address.h"
#include "p2p/dns_sd/daemon.h"

// Finding hosts on the local network. Anyone there can announce anything, so what is found is a
// hint: a host is only believed once it has proved its key.

namespace velmorak::viewer {

struct LanHost {
  std::string node;
  std::string name;
  bool pair = false;  // It takes requests to pair by code.
  // Every address that it announces is one of this PC's own. It is the host that the viewer starts
  // beside itself, or one of another user of this PC, and it would only show this screen to itself.
  bool on_this_pc = false;

  bool operator==(const LanHost&) const = default;
};

// The hosts that are announced at the moment. Not thread-safe.
class LanDirectory {
 public:
  // Both say whether anything changed. `own_addresses` are this PC's at the moment.
  bool note_lan_service(const p2p::dns_sd::ServiceResolved& service,
                        std::span<const IpAddress> own_addresses = {});
  bool forget_lan_service(const std::string& full_name);

  // One entry for each node id, ordered by name.
  [[nodiscard]] std::vector<LanHost> collect_lan_hosts() const;

 private:
  std::map<std::string, LanHost> by_full_name_;
};

// Takes the whole list after every change, on the "mdns" thread.
using LanHostsSink = std::function<void(std::vector<LanHost>)>;

// A running browse. Once it is destroyed its sink is never called again.
class LanBrowse {
 public:
  LanBrowse(p2p::dns_sd::Daemon daemon, Receiver<p2p::dns_sd::ServiceEvent> events,
            LanHostsSink sink);
  ~LanBrowse();

 private:
  p2p::dns_sd::Daemon daemon_;
  std::thread thread_;
};

// Null, after a warning in the log, where there is no browsing.
[[nodiscard]] std::unique_ptr<LanBrowse> start_lan_browse(LanHostsSink sink);

// The IPv4 addresses of one host, in ascending order. Blocks until it has answered, and gives none
// when it has not within `limit`.
[[nodiscard]] std::vector<SocketAddress> resolve_on_lan(std::string_view node_id, Duration limit);

}  // namespace velmorak::viewer
