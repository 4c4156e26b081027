#pragma once

#include <optional>
#include <string_view>

#include "host/tray/linux/glib_handles.h"
#include "host/tray/tray_ui.h"

namespace velmorak::host {

// The icon in the desktop's tray, with its menu and its balloon. It appears whenever a tray does.
// Belongs to the UI thread.
class StatusIcon {
 public:
  explicit StatusIcon(TrayUi& ui);
  StatusIcon(const StatusIcon&) = delete;
  StatusIcon& operator=(const StatusIcon&) = delete;

  void set_tip(std::string_view text);
  void show_balloon(std::string_view text);

 private:
  void open_menu(guint button, guint time);
  GtkWidget* make_item(const MenuItem& item);

  TrayUi& ui_;
  GObjectPtr<GtkStatusIcon> icon_;
  OwnedWidget menu_;
  OwnedWidget balloon_;
  std::optional<Watch> balloon_timer_;
};

}  // namespace velmorak::host
