#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorak::host {

// Lends a secret to the clipboard, and takes it back. On X11 the text stays here, and each program
// that pastes asks for it. Belongs to the UI thread.
class SecretClipboard {
 public:
  Result<> copy(std::string_view text);
  // Leaves the clipboard alone when something else has been copied since.
  void clear();

 private:
  // Present while the clipboard is ours.
  std::optional<std::string> secret_;
};

}  // namespace velmorak::host
