#include "host/send_input/pointer_tracker.h"

#include <algorithm>
#include <cmath>

namespace velmorak::host {
namespace {

constexpr float kWheelUnitsPerPoint = 2;
constexpr float kFurthestTurn = 10 * input_op::kWheelNotch;

std::uint16_t scale_coordinate(float fraction) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(fraction, 0.0F, 1.0F) * 65535.0F));
}

// The whole units that `points` and the remainder add up to; the rest stays in the remainder.
std::int32_t turn_wheel(float& remainder, float points) {
  const float units =
      std::clamp(remainder + kWheelUnitsPerPoint * points, -kFurthestTurn, kFurthestTurn);
  remainder = units - std::trunc(units);
  return static_cast<std::int32_t>(units);
}

}  // namespace

void PointerTracker::move(float x, float y, InputOps& ops) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  ops.push_back(input_op::Move{scale_coordinate(x), scale_coordinate(y)});
}

void PointerTracker::button(proto::Button button, bool down, InputOps& ops) {
  const auto held = std::ranges::find(held_buttons_, button);
  if (down == (held != held_buttons_.end())) return;
  if (down) {
    held_buttons_.push_back(button);
  } else {
    held_buttons_.erase(held);
  }
  ops.push_back(input_op::MouseButton{button, down});
}

void PointerTracker::pen(const proto::PenSample& sample, InputOps& ops) {
  move(sample.x, sample.y, ops);
  if (sample.phase == proto::PenPhase::Began) button(proto::Button::Left, true, ops);
  if (sample.phase == proto::PenPhase::Ended) button(proto::Button::Left, false, ops);
}

void PointerTracker::scroll(const proto::ScrollEvent& event, InputOps& ops) {
  if (!std::isfinite(event.dx) || !std::isfinite(event.dy)) return;
  if (event.phase == proto::ScrollPhase::Began) remainder_ = {};
  if (const auto up = turn_wheel(remainder_.vertical, event.dy)) ops.push_back(input_op::Wheel{up});
  if (const auto right = turn_wheel(remainder_.horizontal, -event.dx)) {
    ops.push_back(input_op::HWheel{right});
  }
}

void PointerTracker::release_all(InputOps& ops) {
  for (const proto::Button held : held_buttons_) ops.push_back(input_op::MouseButton{held, false});
  held_buttons_.clear();
  remainder_ = {};
}

}  // namespace velmorak::host
