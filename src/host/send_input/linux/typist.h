#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "os/linux/x11_display.h"

namespace velmorak::host {

// Types any text on an X server, which knows only keys. A character of the user's layout is typed
// on its own key; any other is first put on a key code that the layout leaves free.
//
// Those loans last until the key is needed again or the Typist ends: every change of the layout
// stalls the window manager, and a slow client looks a key up only when it gets round to it.
class Typist {
 public:
  explicit Typist(Display* display) : display_(display) {}
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;
  ~Typist();

  void type(std::u32string_view text);

 private:
  // Types as much as the free keys allow, at least one character, and removes it from `text`.
  void type_batch(std::u32string_view& text, unsigned group);
  void settle();

  Display* display_;
  std::vector<std::uint8_t> borrowed_;  // The key that was used longest ago comes first.
  // Struck since clients last had time to catch up, which may not have read them yet: such a key is
  // lent anew only after a wait. A text comes in parts, which cost no more waits than the whole.
  std::vector<std::uint8_t> unsettled_;
};

}  // namespace velmorak::host
