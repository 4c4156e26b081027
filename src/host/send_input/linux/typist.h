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

  Display* display_;
  std::vector<std::uint8_t> borrowed_;  // The key that was used longest ago comes first.
};

}  // namespace velmorak::host
