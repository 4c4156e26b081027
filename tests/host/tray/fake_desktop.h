#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/tray/desktop.h"

namespace velmorak::host {

// Remembers what a real desktop would be showing.
struct FakeDesktop final : Desktop, PairingWindow {
  Result<> start(TrayUi&) override { return {}; }
  void run() override {}
  void quit() override {}
  void announce_events() override {}
  void set_tip(std::string_view text) override { tip = text; }
  void show_balloon(std::string_view text) override { balloon = text; }
  void confirm(std::string_view, std::function<void()> on_yes) override { on_yes(); }
  PairingWindow& pairing_window() override { return *this; }

  Result<> show(PairingView shown) override {
    if (broken) return fail("broken");
    view = std::move(shown);
    return {};
  }
  void bring_to_front() override {}
  void repaint_countdown() override {}
  void set_button_text(ButtonId, std::string_view text) override { button_text = text; }
  void close() override { view.reset(); }

  Result<> copy_secret(std::string_view text) override {
    if (broken) return fail("broken");
    clipboard = text;
    return {};
  }
  Result<> clear_copied_secret() override {
    clipboard.clear();
    return {};
  }

  template <class View>
  const View* showing() const {
    return view ? std::get_if<View>(&*view) : nullptr;
  }

  bool broken = false;
  std::optional<PairingView> view;
  std::string tip;
  std::string balloon;
  std::string button_text;
  std::string clipboard;
};

}  // namespace velmorak::host
