#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "base/result.h"

namespace velmorak::host {

// Lends a secret to the clipboard, and takes it back. Belongs to the UI thread.
class SecretClipboard {
 public:
  Result<> copy(HWND owner, std::string_view text);
  // Leaves the clipboard alone when something else has been copied since.
  Result<> clear();

 private:
  // The clipboard's sequence number while it holds the secret.
  std::optional<DWORD> claim_;
};

}  // namespace velmorak::host
