/*
 * Connects the tray icon and its menu to the host and the pairing flow. `drain_events` takes what
 * the network side has queued and turns it into a new status and tip or a pairing prompt, while
 * `run_command` carries out the menu item picked by the user. Both run on the UI thread, so the
 * members need no lock.
 */
#include "host/tray/tray_ui.h"

#include "base/overloaded.h"
#include "common/sibling.h"
#include "common/store/pair_switch.h"
#include "host/shell_log.h"

namespace velmorak::host {

// Members are built in the order the class declares them. `pairing_` refers to `host_` and reads
// `data_folder_`, so it must stay declared after both; the `host` parameter has been moved from by
// then.
TrayUi::TrayUi(Desktop& desktop, HostControls host, Receiver<TrayEvent> events,
               Result<std::filesystem::path> data_folder, Language language)
    : desktop_(desktop),
      host_(std::move(host)),
      events_(std::move(events)),
      data_folder_(std::move(data_folder)),
      pairing_(desktop, host_, OnboardingProgress(data_folder_), language) {}

std::string TrayUi::tip() const { return fmt::format("{} — {}", kProductName, status_); }

std::vector<MenuItem> TrayUi::menu() const {
  const MenuItem separator;
  return {{"Open Fenwiq", MenuCommand::OpenViewer},
          separator,
          {describe(status_)},
          separator,
          {"Pair a device…", MenuCommand::Pair},
          {"Forget all paired devices", MenuCommand::ForgetAll},
          {"Allow Pairing from the Local Network", MenuCommand::TogglePairRequests,
           host_.pair_requests_allowed()},
          separator,
          {"Quit", MenuCommand::Quit}};
}

void TrayUi::drain_events(Instant now) {
  const Overloaded handle{
      [this](HostStatus status) {
        kTrayLog.info("status", field("status", status));
        // The status is stored first because `tip` reads it.
        status_ = std::move(status);
        desktop_.set_tip(tip());
      },
      [this, now](PairingPromptRequest request) {
        pairing_.show_pairing_prompt(std::move(request), now);
      },
  };
  while (auto event = events_.try_receive()) std::visit(handle, *std::move(event));
}

void TrayUi::run_command(MenuCommand command, Instant now) {
  switch (command) {
    case MenuCommand::Nothing:
      return;
    case MenuCommand::Pair:
      return pairing_.show_pairing_ui(now);
    case MenuCommand::ForgetAll:
      // The callback holds `this`, so the object must still exist when the question is answered.
      return desktop_.confirm("Forget all paired devices? They will have to pair again to connect.",
                              [this] { forget_all(); });
    case MenuCommand::Quit:
      kTrayLog.info("quit from the tray");
      return desktop_.quit();
    case MenuCommand::OpenViewer:
      if (const auto launched = common::launch_sibling("velmorak-app", {}); !launched) {
        kTrayLog.error("open Fenwiq: {}", launched.error());
      }
      return;
    case MenuCommand::TogglePairRequests:
      return toggle_pair_requests();
  }
}

// The question has promised that they stay out, so the user must hear when they may not.
void TrayUi::forget_all() {
  // False means that the change couldn't be saved.
  if (host_.forget_all()) return;
  desktop_.show_balloon(
      "Couldn't save that the devices are forgotten. Try again, or they can connect once Fenwiq "
      "restarts.");
}

void TrayUi::toggle_pair_requests() {
  const bool allowed = !host_.pair_requests_allowed();
  // A failed save is only logged: the switch still changes for the running host, and the menu's
  // check mark follows the host, not the saved value.
  if (const auto saved = save_pair_switch(allowed); !saved) {
    kTrayLog.error("saving the pair request switch: {}", saved.error());
  }
  kTrayLog.info("pair requests from the local network", field("allowed", allowed));
  host_.set_pair_requests_allowed(allowed);
}

Result<> TrayUi::save_pair_switch(bool allowed) const {
  // If there is no data folder, its error is returned and the caller logs it as a failed save.
  ASSIGN_OR_RETURN(const auto folder, data_folder_);
  return common::store::set_pair_requests_allowed(folder, allowed);
}

}  // namespace velmorak::host
