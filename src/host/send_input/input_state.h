#pragma once

#include <functional>
#include <optional>

#include "host/send_input/injector.h"
#include "host/send_input/input_request.h"
#include "host/send_input/key_tracker.h"
#include "host/send_input/pointer_tracker.h"

namespace velmorak::host {

// Decides what to inject, for a request and as time passes: it repeats a held key, releases
// modifiers whose release seems to have been lost, and lets go of everything once the viewer in
// control falls silent. It belongs to the input thread.
class InputState {
 public:
  // Asked anew for each key, so that a change of the settings takes effect.
  using RepeatSource = std::function<std::optional<RepeatSettings>()>;

  explicit InputState(RepeatSource repeat_settings);

  [[nodiscard]] InputOps translate_input(const Inject& request, Instant now);
  // When the newest word of the viewer in control came, input or not.
  void heard(Instant at) { last_heard_ = at; }
  // Whether it has said nothing for so long that it seems gone.
  [[nodiscard]] bool silent(Instant now) const;
  [[nodiscard]] InputOps release_all_keys();

  // When `serve_deadlines` has something to do.
  [[nodiscard]] std::optional<Instant> next_deadline() const;
  [[nodiscard]] InputOps serve_deadlines(Instant now);

 private:
  struct Repeat {
    ScanKey key;
    Instant due;
    Duration interval;
  };

  void key(const proto::Key& message, Instant now, InputOps& ops);
  [[nodiscard]] std::optional<Instant> silence_deadline() const;

  RepeatSource repeat_settings_;
  KeyTracker keys_;
  PointerTracker pointer_;
  std::optional<Repeat> repeat_;
  std::optional<Instant> modifier_deadline_;
  Instant last_heard_{};
};

}  // namespace velmorak::host
