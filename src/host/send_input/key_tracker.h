#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/send_input/input_op.h"

namespace velmorak::host {

// Keeps the PC's keyboard in step with the viewer's, and knows every key that it has pressed so
// that none is left down. Each method appends what to inject to `ops`.
class KeyTracker {
 public:
  void set_command_is_win(bool command_is_win) { command_is_win_ = command_is_win; }

  void key(const proto::Key& message, InputOps& ops);
  void type(std::string_view text, InputOps& ops);
  void perform(proto::Action action, InputOps& ops) const;

  void release_modifiers(InputOps& ops);
  void release_all(InputOps& ops);

  // The key that repeats while it is held.
  [[nodiscard]] const std::optional<ScanKey>& repeat_key() const { return repeat_key_; }
  [[nodiscard]] bool holds_modifier() const;
  [[nodiscard]] bool holds_any() const { return !pressed_.empty(); }

 private:
  using Keys = std::vector<ScanKey>;

  // Whether a Windows key goes up without opening the Start menu: it should open only when the
  // viewer itself let go of the key.
  enum class ReleasedBy { Viewer, Host };

  std::optional<ScanKey> key_of(std::uint16_t usage) const;
  Keys held_modifiers() const;
  Keys keys_of(proto::Modifiers modifiers) const;
  bool is_held(ScanKey key) const;

  void key_down(std::uint16_t usage, ScanKey key, proto::Modifiers modifiers, InputOps& ops);
  void key_up(std::uint16_t usage, ScanKey key, InputOps& ops);
  void press(ScanKey key, InputOps& ops);
  void release_keys(Keys keys, ReleasedBy by, InputOps& ops);

  std::vector<std::uint16_t> held_usages_;  // Down on the viewer, in the order of pressing.
  Keys pressed_;                            // Down on the PC, likewise.
  Keys synced_;  // Pressed only because a key came with that modifier's bit.
  std::optional<ScanKey> repeat_key_;
  bool command_is_win_ = false;
};

}  // namespace velmorak::host
