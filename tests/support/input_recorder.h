#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/virtual_display.h"

namespace velmorak::test {

// An X client that covers the display, holds the focus and notes the input it receives, as any
// program on the controlled PC would. Ready once constructed. Link velmorak::input_recorder.
class InputRecorder {
 public:
  struct Point {
    int x;
    int y;

    bool operator==(const Point&) const = default;
  };

  explicit InputRecorder(const VirtualDisplay& display);
  ~InputRecorder();

  // Such as "key down a", "key up Shift_L", "button down 1 at 10,20" and "wheel up", oldest first.
  // A key goes by its unshifted name, and each repeat of it is one more "key down".
  std::vector<std::string> events() const;
  // What the keys have typed.
  std::string text() const;
  void clear();

  // These ask the server, whichever window has the focus.
  Point pointer() const;
  bool anything_held() const;

 private:
  class Client;
  std::unique_ptr<Client> client_;
};

}  // namespace velmorak::test
