/*
 * Turns the viewer's requests into operations through a key tracker and a pointer tracker, and
 * adds what the passing of time calls for. Three deadlines matter: the next repeat, the release of
 * idle modifiers and the viewer's silence. The input thread waits until `next_deadline`, reports
 * through `heard` when the viewer last spoke, and then has a request translated or the deadlines
 * served.
 */
#include "host/send_input/input_state.h"

#include <algorithm>

#include "base/overloaded.h"

namespace velmorak::host {
namespace {

// Each key message starts the count again, so a modifier that is used with other keys stays down
// for longer.
constexpr Duration kLongestIdleModifier = 10s;
// A viewer says something every second, so one that has said nothing for longer than this has died
// or lost its way here. What it holds would otherwise stay down, and repeat, until the connection
// times out.
constexpr Duration kLongestSilence = 3s;

// An empty optional compares as less than a time, so `std::min` alone would pick the missing
// deadline.
std::optional<Instant> earliest(std::optional<Instant> a, std::optional<Instant> b) {
  if (!a || !b) return a ? a : b;
  return std::min(*a, *b);
}

}  // namespace

InputState::InputState(RepeatSource repeat_settings)
    : repeat_settings_(std::move(repeat_settings)) {}

InputOps InputState::translate_input(const Inject& request, Instant now) {
  keys_.set_command_is_win(request.command_is_win);
  InputOps ops;
  const Overloaded translate{
      [&](const proto::PointerMove& move) { pointer_.move(move.x, move.y, ops); },
      [&](const proto::PointerButton& click) { pointer_.button(click.button, click.is_down, ops); },
      [&](const proto::Scroll& scroll) { pointer_.scroll(scroll.event, request.scrolls, ops); },
      [&](const proto::Pen& pen) { pointer_.pen(pen.sample, ops); },
      [&](const proto::Key& message) { key(message, now, ops); },
      [&](const proto::Text& text) { keys_.type(text.text, ops); },
      [&](const proto::Action& action) { keys_.perform(action, ops); },
      [](const auto&) {},
  };
  std::visit(translate, request.message);
  return ops;
}

InputOps InputState::release_all_keys() {
  repeat_.reset();
  modifier_deadline_.reset();
  InputOps ops;
  pointer_.release_all(ops);
  keys_.release_all(ops);
  return ops;
}

bool InputState::silent(Instant now) const { return last_heard_ + kLongestSilence <= now; }

std::optional<Instant> InputState::next_deadline() const {
  const std::optional<Instant> repeat = repeat_ ? std::optional(repeat_->due) : std::nullopt;
  return earliest(earliest(repeat, modifier_deadline_), silence_deadline());
}

// With nothing held there is nothing to release, so an idle viewer gives the thread no deadline to
// wake for.
std::optional<Instant> InputState::silence_deadline() const {
  if (!keys_.holds_any() && !pointer_.holds_any()) return std::nullopt;
  return last_heard_ + kLongestSilence;
}

InputOps InputState::serve_deadlines(Instant now) {
  if (const auto silence = silence_deadline(); silence && *silence <= now) {
    kInputLog.info("the viewer in control fell silent, releasing");
    return release_all_keys();
  }
  InputOps ops;
  if (modifier_deadline_ && *modifier_deadline_ <= now) {
    kInputLog.debug("modifiers held too long, releasing");
    keys_.release_modifiers(ops);
    modifier_deadline_.reset();
  }
  if (repeat_ && repeat_->due <= now) {
    ops.push_back(input_op::KeyScan{repeat_->key, true});
    // Counted from `now`, so that a late thread does not catch up in a burst: due at 100 ms with
    // an interval of 30 and served at 170, the key repeats once and is next due at 200.
    repeat_->due = now + repeat_->interval;
  }
  return ops;
}

void InputState::key(const proto::Key& message, Instant now, InputOps& ops) {
  keys_.key(message, ops);

  modifier_deadline_.reset();
  if (keys_.holds_modifier()) modifier_deadline_ = now + kLongestIdleModifier;

  const std::optional<ScanKey>& repeat_key = keys_.repeat_key();
  // The same key goes on repeating in its rhythm when, say, a modifier is pressed or another key
  // released meanwhile.
  if (repeat_ && repeat_->key == repeat_key) return;
  repeat_.reset();
  if (!repeat_key) return;
  if (const auto settings = repeat_settings_()) {
    repeat_ = Repeat{*repeat_key, now + settings->delay, settings->interval};
  }
}

}  // namespace velmorak::host
