#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/page/page_events.h"
#include "viewer/hosts.h"
#include "viewer/lan.h"

namespace velmorak::app {

// The computers that the page lists: the paired ones, and those on the local network. Changes to
// the paired ones go to the data folder, where there is one. The UI thread owns it.
class HostLists {
 public:
  // A normal run: the paired hosts are read from the folder.
  explicit HostLists(std::filesystem::path data_folder);
  // A fixture run: nothing is read or written.
  HostLists(std::vector<HostEntry> paired, const std::vector<viewer::LanHost>& nearby);

  [[nodiscard]] const std::optional<std::filesystem::path>& data_folder() const {
    return data_folder_;
  }
  [[nodiscard]] std::string json() const { return hosts_event_json(paired_, nearby()); }

  // Whether the host is not paired yet and says on the network that it takes pairing by code.
  [[nodiscard]] bool lan_host_offers_pairing(const std::string& key) const;

  void set_nearby(const std::vector<viewer::LanHost>& nearby);
  void add(const viewer::PairedHost& host);
  void forget(const std::string& key);
  // True when the stored name has changed.
  bool rename_paired_host(const std::string& key, const std::string& name);

 private:
  void reload_paired_hosts();
  void unlist(const std::string& key);
  [[nodiscard]] bool is_paired(const std::string& key) const;
  // What the page is told is on the local network.
  [[nodiscard]] std::vector<HostEntry> nearby() const;

  std::optional<std::filesystem::path> data_folder_;
  std::vector<HostEntry> paired_;
  std::vector<viewer::LanHost> lan_;
};

}  // namespace velmorak::app
