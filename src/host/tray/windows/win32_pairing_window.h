#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "host/tray/desktop.h"
#include "host/tray/pairing_flow.h"
#include "host/tray/windows/gdi_canvas.h"
#include "host/tray/windows/secret_clipboard.h"

namespace velmorak::host {

class Win32PairingWindow final : public PairingWindow {
 public:
  // Registers the window class. From now on, what the user does goes to `flow`.
  Result<> start(PairingFlow& flow);

  Result<> show(PairingView view) override;
  void bring_to_front() override;
  void repaint_countdown() override;
  void set_button_text(ButtonId id, std::string_view text) override;
  void close() override;
  Result<> copy_secret(std::string_view text) override { return clipboard_.copy(window_, text); }
  Result<> clear_copied_secret() override { return clipboard_.clear(); }

  [[nodiscard]] bool is_open() const { return window_ != nullptr; }

  // Gives the window the keys of a dialog. True when the message is used up.
  bool route_key(MSG& message);

  LRESULT window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  static LRESULT CALLBACK button_subclass_proc(HWND button, UINT message, WPARAM wparam,
                                               LPARAM lparam, UINT_PTR id, DWORD_PTR self);

  Result<> create();
  void centre(Size client);
  void add_button(const ButtonLayout& layout);
  void paint();
  void draw_button(const DRAWITEMSTRUCT& item);

  PairingFlow* flow_ = nullptr;
  SecretClipboard clipboard_;

  // These describe the open window.
  HWND window_ = nullptr;
  PairingView view_;
  Scale px_;
  std::optional<UiFonts> fonts_;
  std::vector<HWND> buttons_;
  HWND hovered_ = nullptr;
  // Whether the user has moved the focus with Tab, after which it is shown.
  bool keyboard_used_ = false;
};

}  // namespace velmorak::host
