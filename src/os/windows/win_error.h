#pragma once

#include <string>

#include "base/result.h"

namespace velmorak::os {

// The failure of a Windows call: "Access is denied. (0x80070005)", or the code alone when there is
// no message.
struct WinError {
  // An HRESULT.
  long code = 0;
  std::string message;

  // These three take the message from the system.
  static WinError from_hresult(long code);
  static WinError from_win32(unsigned long code);
  static WinError last();

  // Lets RETURN_IF_ERROR pass it on from a function that returns a plain Result.
  operator Error() const;

  bool operator==(const WinError&) const = default;
};

std::string describe(const WinError& error);

template <class T = void>
using WinResult = Result<T, WinError>;

// Success for every HRESULT that is not negative.
[[nodiscard]] inline WinResult<> check(long hresult) {
  if (hresult < 0) return std::unexpected(WinError::from_hresult(hresult));
  return {};
}

// What GetLastError reports, as the failure of a Result or a WinResult.
[[nodiscard]] inline std::unexpected<WinError> last_failure() {
  return std::unexpected(WinError::last());
}

}  // namespace velmorak::os
