#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "host/tray/canvas.h"
#include "host/tray/qr_matrix.h"
#include "host/tray/texts.h"

// What the pairing window can show, and where the parts go that are more than paint.

namespace velmorak::host {

// Asks the user to allow a device. One that asked from the local network comes with a code.
struct PromptView {
  std::string name;
  std::string fingerprint;
  std::optional<std::string> code;
  Instant deadline;
};

struct InviteView {
  QrMatrix qr;
  std::string host_name;
  std::string fingerprint;
  Instant deadline;
};

// The onboarding's first page, which is an invite too.
struct WelcomeView {
  Language language;
  QrMatrix qr;
  std::string fingerprint;
};

// The onboarding's second page.
struct ConnectedView {
  Language language;
  std::string device_name;
};

using PairingView = std::variant<PromptView, InviteView, WelcomeView, ConnectedView>;

// The numbers are the buttons' control ids.
enum class ButtonId { Allow = 10, Deny, CopyLink, Close, GetStarted };

struct ButtonLayout {
  ButtonId id;
  std::string text;
  Rect area;
  bool has_focus = false;
};

// In pixels of the client area.
struct WindowLayout {
  Size size;
  std::vector<ButtonLayout> buttons;
  // The line that changes every second.
  std::optional<Rect> countdown;
};

[[nodiscard]] WindowLayout layout_of(const PairingView& view, Scale px);

// Its buttons stand on the footer band.
[[nodiscard]] bool is_onboarding_page(const PairingView& view);

}  // namespace velmorak::host
