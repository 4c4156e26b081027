#pragma once

#include <map>
#include <optional>
#include <string>

#include "host/tray/desktop.h"
#include "host/tray/linux/cairo_canvas.h"
#include "host/tray/linux/glib_handles.h"
#include "host/tray/linux/secret_clipboard.h"
#include "host/tray/pairing_flow.h"

namespace velmorak::host {

class GtkPairingWindow final : public PairingWindow {
 public:
  // From now on, what the user does goes to `flow`.
  void start(PairingFlow& flow) { flow_ = &flow; }

  Result<> show(PairingView view) override;
  void bring_to_front() override;
  void repaint_countdown() override;
  void set_button_text(ButtonId id, std::string_view text) override;
  void close() override;
  Result<> copy_secret(std::string_view text) override { return clipboard_.copy(text); }
  Result<> clear_copied_secret() override;

 private:
  struct Button {
    GtkWidget* widget;
    std::string text;
  };

  void create();
  void centre(Size client);
  void add_button(const ButtonLayout& layout);
  void draw_button(ButtonId id, cairo_t* cairo);
  bool route_key(const GdkEventKey& event);
  void on_destroyed();

  PairingFlow* flow_ = nullptr;
  SecretClipboard clipboard_;

  // These describe the open window.
  GtkWidget* window_ = nullptr;
  GtkWidget* page_ = nullptr;
  PairingView view_;
  Scale px_;
  std::optional<UiFonts> fonts_;
  std::map<ButtonId, Button> buttons_;
  std::optional<Watch> ticks_;
};

}  // namespace velmorak::host
