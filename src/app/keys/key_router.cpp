/*
 * Puts each key through held_, which decides whether this PC gets it and which messages the host
 * gets, and passes those messages to the sink in order. Log entries wait in a queue until
 * drain_key_events writes them. The timer handles changes of focus, and finish comes last.
 */
#include "app/keys/key_router.h"

#include "base/overloaded.h"

namespace velmorak::app {

bool KeyRouter::on_key(const KeyEvent& event, bool in_front) {
  const viewer::KeyOutcome outcome = held_.on_key(event.usage, event.is_down, in_front);
  // What is typed into other programs is none of the log's business.
  if (in_front) log_queue_.emplace_back(Decision{event, outcome.swallow});
  if (held_.capturing() != capturing_) {
    // A copy for other threads, which may read the atomic but not held_.
    capturing_ = held_.capturing();
    log_queue_.emplace_back(Toggle{held_.capturing()});
  }
  send(outcome.messages);
  return outcome.swallow;
}

void KeyRouter::on_timer(bool in_front, const PressedKeys& pressed_keys) {
  if (!in_front) {
    send(held_.release_forwarded());
  } else if (was_in_background_) {
    // Runs once per return to the front: after the ticks back, back, front, only the third
    // resyncs.
    held_.resync_held_keys(pressed_keys());
  }
  was_in_background_ = !in_front;
}

void KeyRouter::drain_key_events() {
  const Overloaded write{
      [](const Decision& decision) {
        const KeyEvent& key = decision.event;
        kKeysLog.debug("key scan={} extended={} vk={} injected={} usage={} is_down={} swallow={}",
                       key.scan_code, key.extended, key.virtual_key, key.injected, key.usage,
                       key.is_down, decision.swallow);
      },
      [](const Toggle& toggle) {
        kKeysLog.info("keys: Ctrl+Alt+Home", field("capturing", toggle.capturing));
      },
  };
  for (const KeyLogEntry& entry : std::exchange(log_queue_, {})) std::visit(write, entry);
}

void KeyRouter::finish() {
  drain_key_events();
  send(held_.release_all());
  // Frees what the sink holds even while others still share the router. Nothing may be sent after
  // this, as calling an empty std::function throws.
  sink_ = nullptr;
}

void KeyRouter::send(const std::vector<proto::Key>& keys) const {
  for (const proto::Key& key : keys) sink_(key);
}

}  // namespace velmorak::app
