#pragma once

#include <memory>
#include <optional>
#include <span>

#include "base/clock.h"
#include "base/log.h"
#include "host/send_input/input_op.h"

namespace velmorak::host {

inline constexpr Logger kInputLog{"velmorak_host::send_input"};

struct RepeatSettings {
  Duration delay;
  Duration interval;

  bool operator==(const RepeatSettings&) const = default;
};

// How the user has set held keys to repeat. Nothing on a system that repeats injected keys itself.
[[nodiscard]] std::optional<RepeatSettings> keyboard_repeat_settings();

// The system's way of making input look as if it came from the PC's own keyboard and mouse. It
// belongs to the input thread.
class Injector {
 public:
  Injector();
  ~Injector();

  // Input that the system refuses is lost; that is logged once.
  void send_inputs(std::span<const InputOp> ops);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velmorak::host
