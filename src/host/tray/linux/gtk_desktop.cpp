#include <glib-unix.h>

#include <csignal>
#include <cstdlib>

#include "host/shell_log.h"
#include "host/tray/desktop.h"
#include "host/tray/linux/gtk_pairing_window.h"
#include "host/tray/linux/status_icon.h"
#include "os/linux/x11_display.h"
#include "os/single_instance.h"

// Last, because it brings Xlib's macros.
#include <gdk/gdkx.h>

namespace velmorak::host {
namespace {

// Has the main loop run `work` once, after any number of requests from any threads.
class Doorbell {
 public:
  explicit Doorbell(std::function<void()> work)
      : source_(g_source_new(&kind_, sizeof(GSource))), watch_(source_, std::move(work)) {}

  void ring() const { g_source_set_ready_time(source_, 0); }

 private:
  static inline GSourceFuncs kind_{
      .dispatch = [](GSource* source, GSourceFunc work, gpointer data) {
        g_source_set_ready_time(source, -1);
        return work(data);
      }};

  GSource* source_;
  Watch watch_;
};

class GtkDesktop final : public Desktop {
 public:
  Result<> start(TrayUi& ui) override {
    ui_ = &ui;
    pairing_window_.start(ui.pairing());
    auto listener = os::HandOverListener::start(kHostInstanceName,
                                                [this](const auto&) { open_pairing_.ring(); });
    if (listener) {
      second_starts_ = *std::move(listener);
    } else {
      kTrayLog.warn("listening for a second start: {}", listener.error());
    }
    icon_.emplace(ui);
    return {};
  }

  void run() override {
    while (!quitting_) g_main_context_iteration(nullptr, TRUE);
    ui_->pairing().close();
    question_.reset();
    icon_.reset();
    gdk_display_flush(gdk_display_get_default());
  }

  void quit() override { quitting_ = true; }

  void announce_events() override { events_.ring(); }

  void set_tip(std::string_view text) override { icon_->set_tip(text); }

  void show_balloon(std::string_view text) override { icon_->show_balloon(text); }

  void confirm(std::string_view question, std::function<void()> on_yes) override {
    // An earlier question goes first, since its "destroy" handler lets go of whichever is held.
    question_.reset();
    question_.reset(gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_WARNING,
                                           GTK_BUTTONS_YES_NO, "%s",
                                           std::string(question).c_str()));
    gtk_window_set_title(GTK_WINDOW(question_.get()), kProductName);
    gtk_window_set_position(GTK_WINDOW(question_.get()), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(question_.get()), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(question_.get()), GTK_RESPONSE_NO);
    on_signal(question_.get(), "response", [this, on_yes](gint response) {
      if (response == GTK_RESPONSE_YES) on_yes();
      question_.reset();
    });
    on_signal(question_.get(), "destroy", [this] { std::ignore = question_.release(); });
    gtk_window_present(GTK_WINDOW(question_.get()));
  }

  PairingWindow& pairing_window() override { return pairing_window_; }

 private:
  void on_ctrl_c() {
    kMainLog.info("Ctrl+C");
    quit();
  }

  TrayUi* ui_ = nullptr;
  bool quitting_ = false;
  GtkPairingWindow pairing_window_;
  std::optional<StatusIcon> icon_;
  OwnedWidget question_;

  Watch interrupt_{g_unix_signal_source_new(SIGINT), [this] { on_ctrl_c(); }};
  Watch terminate_{g_unix_signal_source_new(SIGTERM), [this] { on_ctrl_c(); }};
  Doorbell events_{[this] { ui_->drain_events(Clock::now()); }};
  Doorbell open_pairing_{[this] { ui_->pairing().show_pairing_ui(Clock::now()); }};
  std::optional<os::HandOverListener> second_starts_;
};

}  // namespace

Result<std::unique_ptr<Desktop>> Desktop::open() {
  // Says what is wrong better than GTK does, and is held so that the server does not reset between.
  ASSIGN_OR_RETURN(const auto display, os::X11Display::open());

  // GTK would load the OpenGL driver just to choose a visual, which more than doubles our memory.
  setenv("GDK_GL", "disable", /*overwrite=*/0);
  g_set_prgname("velmorak-host");
  gdk_set_allowed_backends("x11");
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) return fail("no X display: GTK cannot start");
  // The layouts do their own scaling, also by fractions.
  gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
  return std::make_unique<GtkDesktop>();
}

Result<> signal_running_host() { return os::hand_over(kHostInstanceName, ""); }

}  // namespace velmorak::host
