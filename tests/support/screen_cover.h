#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "support/virtual_display.h"

namespace velmorak::test {

// A window that covers a whole X screen, at first in white, to give capture something to see.
// Colours are 0xRRGGBB. Each call returns when the server has done it. Linux only.
class ScreenCover {
 public:
  struct Patch {
    int x, y, width, height;
    std::uint32_t colour;
  };

  explicit ScreenCover(const VirtualDisplay& display);
  ~ScreenCover();

  void fill(int x, int y, int width, int height, std::uint32_t colour);
  // No capture sees some of them without the others.
  void fill(std::span<const Patch> patches);
  // Shows a page of text, scrolled down by `offset` pixels, with the patches on it.
  void show_text(int offset, std::span<const Patch> patches = {});
  // Fills the screen with a pattern that does not compress.
  void show_noise(unsigned seed);

  // Whether a mouse button went down on the window in time.
  [[nodiscard]] bool wait_for_click(std::chrono::milliseconds limit);

 private:
  struct State;

  std::unique_ptr<State> state_;
};

// Scrolls a screenful of text at 60 pictures a second for as long as it lives.
class ScrollingText {
 public:
  // Called on another thread just before each picture, for what is to lie on its text.
  using Overlay = std::function<std::vector<ScreenCover::Patch>()>;

  explicit ScrollingText(const VirtualDisplay& display, int pixels_a_picture = 4,
                         Overlay overlay = {});

 private:
  ScreenCover cover_;
  std::jthread thread_;
};

}  // namespace velmorak::test
