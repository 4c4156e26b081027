/*
 * Holds the paired hosts and the latest list from the network, and answers the page from memory.
 * With a data folder, adding and renaming write to the folder and then read the paired list back,
 * so that memory follows what is stored. Without one, adding and forgetting change memory alone.
 * Whether a nearby host is paired is worked out at each question, so neither list has to be
 * updated when the other changes.
 */
#include "app/host_lists.h"

#include <algorithm>

#include "app/app_log.h"

namespace velmorak::app {

HostLists::HostLists(std::filesystem::path data_folder) : data_folder_(std::move(data_folder)) {
  reload_paired_hosts();
}

// Leaves data_folder_ empty, which is what the methods below test before they touch the disk.
HostLists::HostLists(std::vector<HostEntry> paired, const std::vector<viewer::LanHost>& nearby)
    : paired_(std::move(paired)), lan_(nearby) {}

bool HostLists::lan_host_offers_pairing(const std::string& key) const {
  return !is_paired(key) && std::ranges::any_of(lan_, [&](const viewer::LanHost& host) {
    return host.node == key && host.pair && !host.on_this_pc;
  });
}

// Replaces the whole list, so a host missing from the new one is gone.
void HostLists::set_nearby(const std::vector<viewer::LanHost>& nearby) { lan_ = nearby; }

bool HostLists::is_paired(const std::string& key) const {
  return std::ranges::find(paired_, key, &HostEntry::key) != paired_.end();
}

// The host on this PC is never offered, for it would show this screen inside itself. One that the
// user has paired all the same, by its link, is shown as at home like any other.
std::vector<HostEntry> HostLists::nearby() const {
  std::vector<HostEntry> nearby;
  for (const auto& host : lan_) {
    if (host.on_this_pc && !is_paired(host.node)) continue;
    nearby.push_back({host.node, host.name, host.pair});
  }
  return nearby;
}

void HostLists::add(const viewer::PairedHost& host) {
  if (!data_folder_) {
    // Removing the old entry first keeps the key unique: a host paired again moves to the front
    // under its new name instead of being listed twice.
    unlist(host.node_id);
    paired_.insert(paired_.begin(), {host.node_id, host.name});
    return;
  }
  if (const auto saved = viewer::add_paired_host(*data_folder_, host); !saved) {
    kAppLog.error("paired, but saving the host failed: {}", saved.error());
  }
  // Either way the page is shown what was really stored.
  reload_paired_hosts();
}

void HostLists::forget(const std::string& key) {
  if (data_folder_) {
    if (const auto removed = viewer::remove_paired_host(*data_folder_, key); !removed) {
      kAppLog.error("forgetting {}: {}", key, removed.error());
    }
  }
  // Done even if the folder could not be changed, so the host leaves the page's list either way.
  unlist(key);
}

bool HostLists::rename_paired_host(const std::string& key, const std::string& name) {
  if (!data_folder_) return false;
  auto hosts = viewer::load_paired_hosts_or_none(*data_folder_);
  // An unknown key and an unchanged name both find nothing, which spares a write and returns
  // false.
  const auto host = std::ranges::find_if(
      hosts, [&](const auto& stored) { return stored.node_id == key && stored.name != name; });
  if (host == hosts.end()) return false;

  host->name = name;
  // The loaded record goes back with only its name changed, so whatever else it holds is kept.
  if (const auto saved = viewer::add_paired_host(*data_folder_, *host); !saved) {
    kAppLog.error("renaming {}: {}", key, saved.error());
    return false;
  }
  reload_paired_hosts();
  return true;
}

// Needs a data folder, as it dereferences data_folder_ unchecked; its callers make sure of one.
void HostLists::reload_paired_hosts() {
  paired_.clear();
  for (const auto& host : viewer::load_paired_hosts_or_none(*data_folder_)) {
    paired_.push_back({host.node_id, host.name});
  }
}

void HostLists::unlist(const std::string& key) {
  std::erase_if(paired_, [&](const HostEntry& host) { return host.key == key; });
}

}  // namespace velmorak::app
