#pragma once

#include <vector>

#include "host/send_input/input_op.h"

namespace velmorak::host {

// Turns the viewer's pointer, pen and scrolling into mouse input, and knows every button that it
// has pressed so that none is left down. Each method appends what to inject to `ops`.
class PointerTracker {
 public:
  // From 0 to 1 across the display.
  static void move(float x, float y, InputOps& ops);
  void button(proto::Button button, bool down, InputOps& ops);
  void pen(const proto::PenSample& sample, InputOps& ops);
  // As `scrolls` scrolls that were added up, which may turn the wheel as far as they all would.
  void scroll(const proto::ScrollEvent& event, std::uint32_t scrolls, InputOps& ops);

  void release_all(InputOps& ops);
  [[nodiscard]] bool holds_any() const { return !held_buttons_.empty(); }

 private:
  // What is left of the scrolling so far that did not make a whole wheel unit.
  struct WheelRemainder {
    float vertical = 0;
    float horizontal = 0;
  };

  std::vector<proto::Button> held_buttons_;
  WheelRemainder remainder_;
};

// Adds `next` to `sum`, which adds up `scrolls` scrolls, when the wheel turns as far for the two
// as for one with both their deltas. Either way each scroll turns it at most ten notches, so that a
// sum stays finite whatever the deltas.
[[nodiscard]] bool add_scroll(proto::ScrollEvent& sum, std::uint32_t& scrolls,
                              const proto::ScrollEvent& next);

}  // namespace velmorak::host
