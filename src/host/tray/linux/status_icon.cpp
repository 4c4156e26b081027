// GTK 3 calls GtkStatusIcon deprecated, but has nothing else that works without a session bus.
#define GDK_DISABLE_DEPRECATION_WARNINGS

#include "host/tray/linux/status_icon.h"

#include <algorithm>

#include "host/shell_log.h"
#include "host/tray/linux/program_icon.h"

// Last, because it brings Xlib's macros.
#include <gdk/gdkx.h>

namespace velmorak::host {
namespace {

constexpr guint kBalloonMilliseconds = 5000;

bool desktop_has_tray() {
  Display* display = gdk_x11_get_default_xdisplay();
  const std::string selection = fmt::format("_NET_SYSTEM_TRAY_S{}", DefaultScreen(display));
  return XGetSelectionOwner(display, gdk_x11_get_xatom_by_name(selection.c_str())) != None;
}

// On the side of the icon that faces the middle of its monitor.
void place_beside(GtkWindow* window, const GdkRectangle& icon) {
  constexpr int kGap = 6;
  GdkRectangle screen{};
  gdk_monitor_get_geometry(
      gdk_display_get_monitor_at_point(gdk_display_get_default(), icon.x, icon.y), &screen);
  GtkRequisition size{};
  gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &size);
  const bool below = icon.y < screen.y + screen.height / 2;
  gtk_window_move(window,
                  std::max(screen.x, std::min(icon.x, screen.x + screen.width - size.width)),
                  below ? icon.y + icon.height + kGap : icon.y - size.height - kGap);
}

}  // namespace

StatusIcon::StatusIcon(TrayUi& ui)
    : ui_(ui), icon_(gtk_status_icon_new_from_pixbuf(program_icon(64).get())) {
  gtk_status_icon_set_title(icon_.get(), kProductName);
  set_tip(ui.tip());
  on_signal(icon_.get(), "activate", [this] { open_menu(0, gtk_get_current_event_time()); });
  on_signal(icon_.get(), "popup-menu",
            [this](guint button, guint time) { open_menu(button, time); });
  on_signal(icon_.get(), "notify::embedded", [icon = icon_.get()](GParamSpec*) {
    if (gtk_status_icon_is_embedded(icon)) kTrayLog.info("tray created");
  });
  if (!desktop_has_tray()) kTrayLog.error("adding the tray icon failed");
}

void StatusIcon::set_tip(std::string_view text) {
  gtk_status_icon_set_tooltip_text(icon_.get(), std::string(text).c_str());
}

void StatusIcon::show_balloon(std::string_view text) {
  GdkRectangle icon_area{};
  if (!gtk_status_icon_is_embedded(icon_.get()) ||
      !gtk_status_icon_get_geometry(icon_.get(), nullptr, &icon_area, nullptr)) {
    return;
  }
  GtkWidget* label = gtk_label_new(fmt::format("{}\n{}", kProductName, text).c_str());
  g_object_set(label, "margin", 12, nullptr);
  gtk_widget_show(label);

  balloon_.reset(gtk_window_new(GTK_WINDOW_POPUP));
  gtk_window_set_type_hint(GTK_WINDOW(balloon_.get()), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_container_add(GTK_CONTAINER(balloon_.get()), label);
  place_beside(GTK_WINDOW(balloon_.get()), icon_area);
  gtk_widget_show(balloon_.get());
  balloon_timer_.emplace(g_timeout_source_new(kBalloonMilliseconds), [this] {
    balloon_.reset();
    balloon_timer_.reset();
  });
}

void StatusIcon::open_menu(guint button, guint time) {
  menu_.reset(gtk_menu_new());
  for (const MenuItem& item : ui_.menu()) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), make_item(item));
  }
  gtk_widget_show_all(menu_.get());
  gtk_menu_popup(GTK_MENU(menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu,
                 icon_.get(), button, time);
}

GtkWidget* StatusIcon::make_item(const MenuItem& item) {
  if (item.text.empty()) return gtk_separator_menu_item_new();
  GtkWidget* widget = item.checked ? gtk_check_menu_item_new_with_label(item.text.c_str())
                                   : gtk_menu_item_new_with_label(item.text.c_str());
  if (item.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item.checked);
  gtk_widget_set_sensitive(widget, item.command != MenuCommand::Nothing);
  on_signal(widget, "activate",
            [&ui = ui_, command = item.command] { ui.run_command(command, Clock::now()); });
  return widget;
}

}  // namespace velmorak::host
