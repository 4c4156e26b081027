/*
 * Tracks held input in two bitsets, one indexed by key usage and one by button. `press` sets bits,
 * and `release` clears one and tells whether it was set; messages of other kinds change nothing.
 */
#include "host/send_input/held_input.h"

#include <utility>

#include "base/overloaded.h"
#include "common/key_table.h"

namespace velmorak::host {
namespace {

constexpr std::size_t kLeft = std::to_underlying(proto::Button::Left);

}  // namespace

void HeldInput::press(const proto::Message& message) {
  const Overloaded press{
      [&](const proto::Key& key) {
        // A usage that gives no key presses nothing.
        if (key.is_down && common::hid_usage_to_scancode(key.code)) keys_.set(key.code);
      },
      [&](const proto::PointerButton& click) {
        const auto button = std::to_underlying(click.button);
        // The value comes from a message and may lie outside the three buttons, where `set` would
        // throw.
        if (click.is_down && button < kButtons) buttons_.set(button);
      },
      // The pen holds the left button from its touch to its lift.
      [&](const proto::Pen& pen) {
        if (pen.sample.phase == proto::PenPhase::Began) buttons_.set(kLeft);
      },
      [](const auto&) {},
  };
  std::visit(press, message);
}

bool HeldInput::release(const proto::Message& message) {
  const auto let_go = [](auto& held, std::size_t index) {
    // Only the first release of a held key or button counts: after one press and two releases, the
    // second returns false.
    if (index >= held.size() || !held.test(index)) return false;
    held.reset(index);
    return true;
  };
  const Overloaded release{
      [&](const proto::Key& key) { return !key.is_down && let_go(keys_, key.code); },
      [&](const proto::PointerButton& click) {
        return !click.is_down && let_go(buttons_, std::to_underlying(click.button));
      },
      [&](const proto::Pen& pen) {
        // Pen and mouse share the left button's bit, so whichever lets go first clears it for
        // both.
        return pen.sample.phase == proto::PenPhase::Ended && let_go(buttons_, kLeft);
      },
      [](const auto&) { return false; },
  };
  return std::visit(release, message);
}

void HeldInput::clear() {
  keys_.reset();
  buttons_.reset();
}

}  // namespace velmorak::host
