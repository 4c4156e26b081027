#pragma once

#include <windows.h>

namespace velmorak::os {

// A function of a library in the system folder, or null where this Windows lacks it. The library
// stays loaded.
template <class Signature>
Signature* system_function(const wchar_t* library, const char* name) {
  const HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<Signature*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace velmorak::os
