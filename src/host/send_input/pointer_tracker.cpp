#include "host/send_input/pointer_tracker.h"

#include <algorithm>
#include <cmath>

namespace velmorak::host {
namespace {

constexpr float kWheelUnitsPerPoint = 2;
// What one scroll turns the wheel at most, each way; also what one record turns it, since a program
// may read the turn in 16 bits.
constexpr std::int32_t kFurthestTurn = 10 * input_op::kWheelNotch;
constexpr float kFurthestPoints = kFurthestTurn / kWheelUnitsPerPoint;
// A burst of scrolls adds up to one request of this many at most, which takes a moment to inject.
constexpr std::uint32_t kMostScrollsAddedUp = 100;

std::uint16_t scale_coordinate(float fraction) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(fraction, 0.0F, 1.0F) * 65535.0F));
}

// The whole units that `points` and the remainder add up to, at most `furthest` each way; the rest
// stays in the remainder.
std::int32_t turn_wheel(float& remainder, float points, float furthest) {
  const float units = std::clamp(remainder + kWheelUnitsPerPoint * points, -furthest, furthest);
  remainder = units - std::trunc(units);
  return static_cast<std::int32_t>(units);
}

template <class Turn>
void turn(std::int32_t units, InputOps& ops) {
  while (units != 0) {
    const std::int32_t step = std::clamp(units, -kFurthestTurn, kFurthestTurn);
    ops.push_back(Turn{step});
    units -= step;
  }
}

bool is_finite(const proto::ScrollEvent& event) {
  return std::isfinite(event.dx) && std::isfinite(event.dy);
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

void PointerTracker::scroll(const proto::ScrollEvent& event, std::uint32_t scrolls, InputOps& ops) {
  if (!is_finite(event)) return;
  if (event.phase == proto::ScrollPhase::Began) remainder_ = {};
  const auto furthest = static_cast<float>(kFurthestTurn * scrolls);
  turn<input_op::Wheel>(turn_wheel(remainder_.vertical, event.dy, furthest), ops);
  turn<input_op::HWheel>(turn_wheel(remainder_.horizontal, -event.dx, furthest), ops);
}

void PointerTracker::release_all(InputOps& ops) {
  for (const proto::Button held : held_buttons_) ops.push_back(input_op::MouseButton{held, false});
  held_buttons_.clear();
  remainder_ = {};
}

bool add_scroll(proto::ScrollEvent& sum, std::uint32_t& scrolls, const proto::ScrollEvent& next) {
  // A start throws the remainders away, which it would not do added to another.
  if (next.phase == proto::ScrollPhase::Began || next.phase != sum.phase ||
      next.momentum_phase != sum.momentum_phase) {
    return false;
  }
  // One that turns nothing would make the sum turn nothing.
  if (!is_finite(sum) || !is_finite(next) || scrolls >= kMostScrollsAddedUp) return false;
  const float furthest = kFurthestPoints * static_cast<float>(scrolls);
  const auto add = [&](float& total, float delta) {
    total = std::clamp(total, -furthest, furthest) +
            std::clamp(delta, -kFurthestPoints, kFurthestPoints);
  };
  add(sum.dx, next.dx);
  add(sum.dy, next.dy);
  ++scrolls;
  return true;
}

}  // namespace velmorak::host
