#pragma once

#include <string>
#include <utility>

#include "os/windows/com_ptr.h"

namespace velmorak::host {

using os::check;
using os::ComPtr;
using os::WinResult;

// A failure for which Windows has no code.
[[nodiscard]] inline std::unexpected<os::WinError> win_fail(std::string message) {
  return std::unexpected(os::WinError{E_FAIL, std::move(message)});
}

// Runs a call that hands out an object through its last parameter:
//
//   obtain<IMFSample>("no sample", MFCreateSample)
//
// A call that reports success and hands out nothing fails with the text `missing`.
template <class Interface>
WinResult<ComPtr<Interface>> obtain(const char* missing, auto call) {
  ComPtr<Interface> object;
  RETURN_IF_ERROR(check(call(object.put())));
  if (!object) return win_fail(missing);
  return object;
}

}  // namespace velmorak::host
