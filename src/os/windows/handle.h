#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace velmorak::os {

template <auto Release>
struct ReleaseWith {
  void operator()(auto* resource) const { Release(resource); }
};

// Owns what one function gives back to the system: Owned<HMENU, DestroyMenu>,
// Owned<wchar_t*, CoTaskMemFree>.
template <class Pointer, auto Release>
using Owned = std::unique_ptr<std::remove_pointer_t<Pointer>, ReleaseWith<Release>>;

using Handle = Owned<HANDLE, CloseHandle>;

// Empty for either of the two values by which Windows reports that there is no handle.
[[nodiscard]] inline Handle own_handle(HANDLE handle) {
  return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace velmorak::os
