#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "support/virtual_display.h"

namespace velmorak::test {

// A window that covers a whole X screen, at first in white, to give capture something to see.
// Colours are 0xRRGGBB. Each call returns when the server has done it. Linux only.
class ScreenCover {
 public:
  explicit ScreenCover(const VirtualDisplay& display);
  ~ScreenCover();

  void fill(int x, int y, int width, int height, std::uint32_t colour);
  // Shows a page of text, scrolled down by `offset` pixels.
  void show_text(int offset);
  // Fills the screen with a pattern that does not compress.
  void show_noise(unsigned seed);

 private:
  struct State;

  std::unique_ptr<State> state_;
};

// Scrolls a screenful of text at 60 pictures a second for as long as it lives.
class ScrollingText {
 public:
  explicit ScrollingText(const VirtualDisplay& display);

 private:
  ScreenCover cover_;
  std::jthread thread_;
};

}  // namespace velmorak::test
