#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/session/tray_event.h"
#include "host/tray/desktop.h"
#include "host/tray/host_controls.h"
#include "host/tray/pairing_flow.h"

namespace velmorak::host {

// The numbers are the items' menu ids; Windows reports a dismissed menu as 0.
enum class MenuCommand { Nothing, Pair, ForgetAll, Quit, OpenViewer, TogglePairRequests };

struct MenuItem {
  // Empty for a separator.
  std::string text;
  // An item without a command is greyed.
  MenuCommand command = MenuCommand::Nothing;
  // Only a switch has a value.
  std::optional<bool> checked;
};

// The host's face: what its tray icon says and what its menu does. Belongs to the UI thread; the
// network side reaches it only through `events`.
class TrayUi {
 public:
  TrayUi(Desktop& desktop, HostControls host, Receiver<TrayEvent> events,
         Result<std::filesystem::path> data_folder, Language language);
  TrayUi(const TrayUi&) = delete;
  TrayUi& operator=(const TrayUi&) = delete;

  [[nodiscard]] PairingFlow& pairing() { return pairing_; }

  [[nodiscard]] std::string tip() const;
  [[nodiscard]] std::vector<MenuItem> menu() const;

  void drain_events(Instant now);
  void run_command(MenuCommand command, Instant now);

 private:
  void forget_all();
  void toggle_pair_requests();
  [[nodiscard]] Result<> save_pair_switch(bool allowed) const;

  Desktop& desktop_;
  HostControls host_;
  Receiver<TrayEvent> events_;
  Result<std::filesystem::path> data_folder_;
  HostStatus status_;
  PairingFlow pairing_;
};

}  // namespace velmorak::host
