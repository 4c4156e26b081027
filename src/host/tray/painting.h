#pragma once

#include <string_view>

#include "host/tray/canvas.h"
#include "host/tray/pairing_view.h"

namespace velmorak::host {

// Everything but the buttons.
void paint_pairing_window(Canvas& canvas, Scale px, Size client, const PairingView& view,
                          Instant now);

struct ButtonState {
  bool hovered = false;
  bool pressed = false;
  // It has the focus, and the user has been moving the focus with the keyboard.
  bool shows_focus = false;
};

// Onto a canvas of the button's own; `view` is what the window shows.
void paint_button(Canvas& canvas, Scale px, Size size, const PairingView& view, ButtonId id,
                  std::string_view text, ButtonState state);

}  // namespace velmorak::host
