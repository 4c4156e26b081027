/*
 * Browses mDNS for hosts, either continuously for a list or once for the addresses of one node.
 * start_lan_browse starts a thread that applies each event to a LanDirectory and passes the full
 * list to the sink when something changed. Only that thread touches the directory, so it needs no
 * lock. resolve_on_lan uses a daemon of its own and reads the events on the calling thread until a
 * match or the deadline.
 */
#include "viewer/lan.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <system_error>
#include <tuple>

#include "base/log.h"
#include "base/overloaded.h"
#include "base/thread.h"
#include "os/adapters.h"
#include "proto/lan_service.h"

namespace velmorak::viewer {
namespace {

using p2p::dns_sd::Daemon;
using p2p::dns_sd::ServiceEvent;
using p2p::dns_sd::ServiceRemoved;
using p2p::dns_sd::ServiceResolved;

constexpr Logger kLog{"velmorak_viewer::lan"};

// Strips the dot and the type from the full name: with type T, "Den.T" gives "Den". A name that
// does not end so is kept whole.
std::string instance_name(const ServiceResolved& service) {
  const std::string suffix = '.' + service.type;
  const std::string& name = service.full_name;
  return name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

// Read anew for every answer, since an adapter may come or go or change its address meanwhile.
std::vector<IpAddress> own_addresses() {
  const auto adapters = os::interface_addresses();
  // Where they cannot be read, every host counts as another PC's.
  if (!adapters) return {};
  std::vector<IpAddress> own;
  std::ranges::transform(*adapters, std::back_inserter(own), &os::InterfaceAddress::address);
  return own;
}

// A PC's addresses on a network are its alone, even behind one router with others, so a host that
// announces only addresses of this PC runs on it, whatever its name, and however many adapters.
bool is_on_this_pc(const ServiceResolved& service, std::span<const IpAddress> own) {
  // all_of holds for an empty list, so without the first test a host that announces no address
  // would count as this PC.
  return !service.addresses.empty() && std::ranges::all_of(service.addresses, [&](const auto& ip) {
    return std::ranges::find(own, ip) != own.end();
  });
}

void lan_browse_thread_main(Receiver<ServiceEvent> events, const LanHostsSink& sink) {
  set_thread_name("mdns");
  LanDirectory directory;
  const Overloaded apply{
      [&](const ServiceResolved& service) {
        return directory.note_lan_service(service, own_addresses());
      },
      [&](const ServiceRemoved& gone) { return directory.forget_lan_service(gone.full_name); },
  };
  // The loop ends once the channel has no more events to give, which is how the destructor of
  // LanBrowse gets the thread to finish.
  while (const auto event = events.receive_blocking()) {
    if (std::visit(apply, *event)) sink(directory.collect_lan_hosts());
  }
}

std::vector<SocketAddress> ipv4_addresses(const ServiceResolved& service) {
  std::vector<SocketAddress> addresses;
  for (const IpAddress& ip : service.addresses) {
    if (ip.is_v4()) addresses.push_back({ip, service.port});
  }
  return addresses;
}

}  // namespace

bool LanDirectory::note_lan_service(const ServiceResolved& service,
                                    std::span<const IpAddress> own_addresses) {
  const auto node = service.property(proto::kLanNodeKey);
  if (!node) return false;
  // Pairing counts as offered for exactly "1"; a missing property or another value leaves it off.
  const LanHost host{.node = std::string(*node),
                     .name = instance_name(service),
                     .pair = service.property(proto::kLanPairKey) == "1",
                     .on_this_pc = is_on_this_pc(service, own_addresses)};
  const auto [entry, is_new] = by_full_name_.try_emplace(service.full_name);
  // The exchange stands first because it also stores the host, and || would skip it for a new
  // entry. is_new covers a new host that equals the default one just inserted, such as one with an
  // empty node and name, which the comparison alone would call unchanged.
  return std::exchange(entry->second, host) != host || is_new;
}

bool LanDirectory::forget_lan_service(const std::string& full_name) {
  return by_full_name_.erase(full_name) > 0;
}

std::vector<LanHost> LanDirectory::collect_lan_hosts() const {
  std::vector<LanHost> hosts;
  std::set<std::string_view> listed;
  for (const auto& [full_name, host] : by_full_name_) {
    // A node announced under two full names is listed once, with the entry whose full name sorts
    // first. The views in the set point into the map, which does not change here.
    if (listed.insert(host.node).second) hosts.push_back(host);
  }
  // The node id breaks ties, so that hosts of the same name keep their order from one list to the
  // next.
  std::ranges::sort(hosts, {}, [](const LanHost& host) { return std::tie(host.name, host.node); });
  return hosts;
}

LanBrowse::LanBrowse(Daemon daemon, Receiver<ServiceEvent> events, LanHostsSink sink)
    : daemon_(std::move(daemon)),
      thread_(lan_browse_thread_main, std::move(events), std::move(sink)) {}

LanBrowse::~LanBrowse() {
  // Shut down before the join: the thread blocks waiting for events, and the join would wait for
  // it without end.
  daemon_.shutdown();
  thread_.join();
}

std::unique_ptr<LanBrowse> start_lan_browse(LanHostsSink sink) {
  const auto daemon = Daemon::start();
  if (!daemon) {
    kLog.warn("mDNS unavailable, every host shows as offline: {}", daemon.error());
    return nullptr;
  }
  auto events = daemon->browse(std::string(proto::kLanServiceType));
  if (!events) {
    kLog.warn("mDNS browse failed, every host shows as offline: {}", events.error());
    return nullptr;
  }
  // std::thread throws when the system cannot start one; the caller gets null for that too, as for
  // a missing daemon.
  try {
    return std::make_unique<LanBrowse>(*daemon, *std::move(events), std::move(sink));
  } catch (const std::system_error& error) {
    kLog.warn("mDNS browse thread: {}", error.what());
    return nullptr;
  }
}

std::vector<SocketAddress> resolve_on_lan(std::string_view node_id, Duration limit) {
  const auto daemon = Daemon::start();
  if (!daemon) {
    kLog.warn("mDNS unavailable: {}", daemon.error());
    return {};
  }
  auto events = daemon->browse(std::string(proto::kLanServiceType));
  if (!events) {
    kLog.warn("mDNS browse failed: {}", events.error());
    return {};
  }
  // Fixed once, so that answers from other hosts do not extend the wait.
  const Instant deadline = Clock::now() + limit;
  while (const auto event = events->receive_blocking_until(deadline)) {
    const auto* service = std::get_if<ServiceResolved>(&*event);
    // A host without the node property compares unequal and is passed over like any other.
    if (!service || service->property(proto::kLanNodeKey) != node_id) continue;
    // A matching answer without IPv4 addresses does not end the search, since a later one may
    // bring them before the deadline.
    if (auto addresses = ipv4_addresses(*service); !addresses.empty()) return addresses;
  }
  return {};
}

}  // namespace velmorak::viewer
