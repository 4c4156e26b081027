#pragma once

#include <memory>
#include <vector>

#include "app/platform/native_window.h"

namespace velmorak::app {

// By HID usage.
enum class Key {
  A = 4,
  B = 5,
  Tab = 43,
  Home = 74,
  Control = 224,
  Shift = 225,
  Alt = 226,
  Gui = 227
};

// A real keyboard queue with two windows: the app's, which starts in front, and another program's.
class Desk {
 public:
  static std::unique_ptr<Desk> create();
  virtual ~Desk() = default;

  virtual NativeWindow app_window() const = 0;
  virtual void put_app_in_front(bool in_front) = 0;

  virtual void set_key(Key key, bool is_down) = 0;

  // The presses that reached either window, without repeats.
  virtual std::vector<Key> typed_locally() = 0;
};

}  // namespace velmorak::app
