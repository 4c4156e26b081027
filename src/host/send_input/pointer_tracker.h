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
  void scroll(const proto::ScrollEvent& event, InputOps& ops);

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

}  // namespace velmorak::host
