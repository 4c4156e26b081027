#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "host/tray/pairing_view.h"

// Where the host's user interface meets Win32 or GTK. Everything belongs to the UI thread, except
// where a method says otherwise.

namespace velmorak::host {

class TrayUi;

// Names the single-instance lock, and the way by which a second start reaches the first.
inline constexpr std::string_view kHostInstanceName = "VelmorakHost";

// The host's one window. It stays above the others and out of the stream. While it is open, it
// reports clicks, keys, a tick every second and its being closed by the user to `PairingFlow`.
class PairingWindow {
 public:
  virtual ~PairingWindow() = default;

  // Opens the window where needed, then fits it to the view, centres it and brings it to the front.
  virtual Result<> show(PairingView view) = 0;
  virtual void bring_to_front() = 0;
  virtual void repaint_countdown() = 0;
  virtual void set_button_text(ButtonId id, std::string_view text) = 0;
  // Is not reported back. Does nothing when the window is not open.
  virtual void close() = 0;

  // Puts the text on the clipboard, marked as something that no history should keep.
  virtual Result<> copy_secret(std::string_view text) = 0;
  // Empties the clipboard if it still holds that text.
  virtual Result<> clear_copied_secret() = 0;
};

// The tray icon with its menu, and the UI thread's loop.
class Desktop {
 public:
  // Fails where there is no desktop to show anything on.
  static Result<std::unique_ptr<Desktop>> open();
  virtual ~Desktop() = default;

  // Shows the icon. From now until `run` returns, what the user does goes to `ui`.
  virtual Result<> start(TrayUi& ui) = 0;
  virtual void run() = 0;
  // Closes the pairing window, removes the icon and ends `run`. Ctrl+C does the same.
  virtual void quit() = 0;
  // From any thread: has `TrayUi::drain_events` called soon.
  virtual void announce_events() = 0;

  virtual void set_tip(std::string_view text) = 0;
  virtual void show_balloon(std::string_view text) = 0;
  // Asks with Yes and No, of which No is the default.
  virtual void confirm(std::string_view question, std::function<void()> on_yes) = 0;

  [[nodiscard]] virtual PairingWindow& pairing_window() = 0;
};

// In a second start: asks the running host to open its pairing window.
Result<> signal_running_host();

}  // namespace velmorak::host
