#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

#include "app/keys/keys_thread.h"
#include "base/log.h"
#include "viewer/held_keys.h"

namespace velmorak::app {

inline constexpr Logger kKeysLog{"velmorak_app::keys"};

struct KeyEvent {
  std::uint16_t usage = 0;
  bool is_down = false;
  // What the system called the key. Only the log takes an interest.
  std::uint32_t scan_code = 0;
  bool extended = false;
  std::uint32_t virtual_key = 0;
  bool injected = false;
};

// What either system's hook does with a key and with the passing of time. It belongs to the keys
// thread; only `capturing` is for others.
class KeyRouter {
 public:
  // The usages of the keys that are down right now.
  using PressedKeys = std::function<std::vector<std::uint16_t>()>;

  KeyRouter(proto::Os host_os, KeySink sink) : held_(host_os), sink_(std::move(sink)) {}

  // Keys that are down already stay this PC's.
  void start(const PressedKeys& pressed_keys) { held_.resync_held_keys(pressed_keys()); }

  // Whether to keep the event from this PC. All typing on the PC waits for this call, so it writes
  // no log: `drain_key_events` does, later.
  [[nodiscard]] bool on_key(const KeyEvent& event, bool in_front);
  void on_timer(bool in_front, const PressedKeys& pressed_keys);
  void drain_key_events();

  // Releases what is down on the host, and lets go of the sink.
  void finish();

  [[nodiscard]] bool capturing() const { return capturing_; }

 private:
  struct Decision {
    KeyEvent event;
    bool swallow;
  };
  struct Toggle {
    bool capturing;
  };
  using KeyLogEntry = std::variant<Decision, Toggle>;

  void send(const std::vector<proto::Key>& keys) const;

  viewer::HeldKeys held_;
  KeySink sink_;
  std::atomic<bool> capturing_ = true;
  bool was_in_background_ = false;
  std::vector<KeyLogEntry> log_queue_;
};

}  // namespace velmorak::app
