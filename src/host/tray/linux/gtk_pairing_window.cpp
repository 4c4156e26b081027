#include "host/tray/linux/gtk_pairing_window.h"

#include <cmath>

#include "host/capture/linux/capture_exclusion.h"
#include "host/tray/linux/program_icon.h"
#include "host/tray/painting.h"

// Last, because it brings Xlib's macros.
#include <gdk/gdkx.h>

namespace velmorak::host {
namespace {

Size size_of(GtkWidget* widget) {
  return {gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
}

Scale scale_of(GtkWidget* widget) {
  const double dpi = gdk_screen_get_resolution(gtk_widget_get_screen(widget));
  return {std::max(96, static_cast<int>(std::lround(dpi)))};
}

void exclude_from_capture(GtkWidget* window) {
  constexpr guchar kSet = 1;
  gtk_widget_realize(window);
  gdk_property_change(
      gtk_widget_get_window(window), gdk_atom_intern_static_string(kExcludeFromCaptureProperty),
      gdk_atom_intern_static_string("CARDINAL"), 8, GDK_PROP_MODE_REPLACE, &kSet, 1);
}

// A theme's buttons have a least size, and a shadow that would show around ours.
void remove_theme(GtkWidget* widget) {
  const GObjectPtr<GtkCssProvider> style(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style.get(), "* { all: unset; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

Result<> GtkPairingWindow::show(PairingView view) {
  if (!window_) create();
  view_ = std::move(view);
  px_ = scale_of(window_);
  fonts_.emplace(window_, px_);
  for (const auto& [id, button] : std::exchange(buttons_, {})) gtk_widget_destroy(button.widget);

  const WindowLayout layout = layout_of(view_, px_);
  centre(layout.size);
  for (const ButtonLayout& button : layout.buttons) add_button(button);
  gtk_widget_show_all(window_);
  bring_to_front();
  // GTK would focus the first button by itself.
  gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
  for (const ButtonLayout& button : layout.buttons) {
    if (button.has_focus) gtk_widget_grab_focus(buttons_.at(button.id).widget);
  }
  gtk_widget_queue_draw(window_);
  ticks_.emplace(g_timeout_source_new(1000), [this] { flow_->tick(Clock::now()); });
  return {};
}

void GtkPairingWindow::bring_to_front() {
  // Window managers give no focus for an old time, and this process has had no recent input.
  gtk_window_present_with_time(GTK_WINDOW(window_),
                               gdk_x11_get_server_time(gtk_widget_get_window(window_)));
}

void GtkPairingWindow::repaint_countdown() {
  if (const auto line = layout_of(view_, px_).countdown) {
    gtk_widget_queue_draw_area(window_, line->left, line->top, line->width(), line->height());
  }
}

void GtkPairingWindow::set_button_text(ButtonId id, std::string_view text) {
  Button& button = buttons_.at(id);
  button.text = text;
  atk_object_set_name(gtk_widget_get_accessible(button.widget), button.text.c_str());
  gtk_widget_queue_draw(button.widget);
}

void GtkPairingWindow::close() {
  if (window_) gtk_widget_destroy(std::exchange(window_, nullptr));
}

Result<> GtkPairingWindow::clear_copied_secret() {
  clipboard_.clear();
  return {};
}

void GtkPairingWindow::create() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, kProductName);
  gtk_window_set_role(window, "VelmorakPairing");
  gtk_window_set_icon(window, program_icon(64).get());
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  // Positions then mean the client area, whatever frame the window manager draws around it.
  gtk_window_set_gravity(window, GDK_GRAVITY_STATIC);
  gtk_widget_add_events(window_, GDK_PROPERTY_CHANGE_MASK);
  on_signal(window_, "destroy", [this] { on_destroyed(); });
  on_signal(window_, "key-press-event",
            [this](GdkEventKey* event) -> gboolean { return route_key(*event); });

  page_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), page_);
  on_signal(page_, "draw", [this](cairo_t* cairo) -> gboolean {
    CairoCanvas canvas(cairo, *fonts_);
    paint_pairing_window(canvas, px_, size_of(page_), view_, Clock::now());
    return GDK_EVENT_PROPAGATE;
  });
  exclude_from_capture(window_);
}

void GtkPairingWindow::centre(Size client) {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  GdkRectangle screen{};
  gdk_monitor_get_geometry(primary ? primary : gdk_display_get_monitor(display, 0), &screen);
  gtk_widget_set_size_request(page_, client.width, client.height);
  gtk_window_resize(GTK_WINDOW(window_), client.width, client.height);
  gtk_window_move(GTK_WINDOW(window_), screen.x + (screen.width - client.width) / 2,
                  screen.y + (screen.height - client.height) / 2);
}

void GtkPairingWindow::add_button(const ButtonLayout& layout) {
  const ButtonId id = layout.id;
  GtkWidget* widget = gtk_button_new();
  buttons_[id].widget = widget;
  set_button_text(id, layout.text);
  remove_theme(widget);
  gtk_widget_set_size_request(widget, layout.area.width(), layout.area.height());
  gtk_fixed_put(GTK_FIXED(page_), widget, layout.area.left, layout.area.top);

  on_signal(widget, "clicked", [this, id] { flow_->button_clicked(id, Clock::now()); });
  on_signal(widget, "state-flags-changed",
            [widget](GtkStateFlags) { gtk_widget_queue_draw(widget); });
  on_signal(widget, "draw", [this, id](cairo_t* cairo) -> gboolean {
    draw_button(id, cairo);
    return GDK_EVENT_STOP;
  });
}

void GtkPairingWindow::draw_button(ButtonId id, cairo_t* cairo) {
  const Button& button = buttons_.at(id);
  const GtkStateFlags flags = gtk_widget_get_state_flags(button.widget);
  CairoCanvas canvas(cairo, *fonts_);
  paint_button(canvas, px_, size_of(button.widget), view_, id, button.text,
               {.hovered = (flags & GTK_STATE_FLAG_PRELIGHT) != 0,
                .pressed = (flags & GTK_STATE_FLAG_ACTIVE) != 0,
                .shows_focus = gtk_widget_has_visible_focus(button.widget) != FALSE});
}

bool GtkPairingWindow::route_key(const GdkEventKey& event) {
  const bool is_enter = event.keyval == GDK_KEY_Return || event.keyval == GDK_KEY_KP_Enter ||
                        event.keyval == GDK_KEY_ISO_Enter;
  if (!is_enter && event.keyval != GDK_KEY_Escape) return false;

  std::optional<ButtonId> focused;
  for (const auto& [id, button] : buttons_) {
    if (gtk_widget_is_focus(button.widget)) focused = id;
  }
  return flow_->key_pressed(is_enter ? DialogKey::Enter : DialogKey::Escape, focused, Clock::now());
}

void GtkPairingWindow::on_destroyed() {
  ticks_.reset();
  buttons_.clear();
  fonts_.reset();
  if (std::exchange(window_, nullptr)) flow_->close();
}

}  // namespace velmorak::host
