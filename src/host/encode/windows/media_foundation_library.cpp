#include "host/encode/windows/media_foundation_library.h"

#include <mfapi.h>

#include <optional>
#include <type_traits>

#include "host/encode/log.h"
#include "os/windows/win_error.h"

// The N and KN editions of Windows have no Media Foundation until the user installs the Media
// Feature Pack. Were mfplat.dll imported, the system would refuse to start the host there, before
// any of its code ran. So the host defines the entry points that it calls, under their own names,
// and each looks the real one up in mfplat.dll when first called. Without the library they fail as
// Windows does for a missing module.

namespace velmorak::host {
namespace {

struct Entries {
  decltype(&MFStartup) startup = nullptr;
  decltype(&MFShutdown) shutdown = nullptr;
  decltype(&MFTEnumEx) enumerate_transforms = nullptr;
  decltype(&MFCreateDXGIDeviceManager) create_device_manager = nullptr;
  decltype(&MFCreateDXGISurfaceBuffer) create_surface_buffer = nullptr;
  decltype(&MFCreateMemoryBuffer) create_memory_buffer = nullptr;
  decltype(&MFCreateSample) create_sample = nullptr;
  decltype(&MFCreateMediaType) create_media_type = nullptr;
};

std::optional<Entries> missing(const os::WinError& error) {
  kEncodeLog.warn(
      "Media Foundation is missing, so the screen cannot be streamed: on an N or KN edition of "
      "Windows, install the Media Feature Pack",
      field("error", describe(error)));
  return std::nullopt;
}

std::optional<Entries> load() {
  const HMODULE library = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return missing(os::WinError::last());

  Entries entries;
  bool complete = true;
  const auto find = [&](auto& entry, const char* name) {
    using Entry = std::remove_reference_t<decltype(entry)>;
    entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
    complete = complete && entry != nullptr;
  };
  find(entries.startup, "MFStartup");
  find(entries.shutdown, "MFShutdown");
  find(entries.enumerate_transforms, "MFTEnumEx");
  find(entries.create_device_manager, "MFCreateDXGIDeviceManager");
  find(entries.create_surface_buffer, "MFCreateDXGISurfaceBuffer");
  find(entries.create_memory_buffer, "MFCreateMemoryBuffer");
  find(entries.create_sample, "MFCreateSample");
  find(entries.create_media_type, "MFCreateMediaType");
  if (!complete) return missing(os::WinError::from_win32(ERROR_PROC_NOT_FOUND));
  // The library stays loaded for as long as the process runs.
  return entries;
}

// Loaded once, whichever thread comes first.
const std::optional<Entries>& entries() {
  static const std::optional<Entries> loaded = load();
  return loaded;
}

template <auto Entry, class... Arguments>
HRESULT call(Arguments... arguments) {
  const auto& loaded = entries();
  return loaded ? ((*loaded).*Entry)(arguments...) : HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

}  // namespace

bool has_media_foundation() { return entries().has_value(); }

}  // namespace velmorak::host

using velmorak::host::call;
using velmorak::host::Entries;

extern "C" {

HRESULT WINAPI MFStartup(ULONG version, DWORD flags) {
  return call<&Entries::startup>(version, flags);
}

HRESULT WINAPI MFShutdown() { return call<&Entries::shutdown>(); }

HRESULT WINAPI MFTEnumEx(GUID category, UINT32 flags, const MFT_REGISTER_TYPE_INFO* input,
                         const MFT_REGISTER_TYPE_INFO* output, IMFActivate*** activations,
                         UINT32* count) {
  return call<&Entries::enumerate_transforms>(category, flags, input, output, activations, count);
}

HRESULT WINAPI MFCreateDXGIDeviceManager(UINT* reset_token, IMFDXGIDeviceManager** manager) {
  return call<&Entries::create_device_manager>(reset_token, manager);
}

HRESULT WINAPI MFCreateDXGISurfaceBuffer(REFIID id, IUnknown* surface, UINT subresource,
                                         WINBOOL bottom_up, IMFMediaBuffer** buffer) {
  return call<&Entries::create_surface_buffer>(id, surface, subresource, bottom_up, buffer);
}

HRESULT WINAPI MFCreateMemoryBuffer(DWORD capacity, IMFMediaBuffer** buffer) {
  return call<&Entries::create_memory_buffer>(capacity, buffer);
}

HRESULT WINAPI MFCreateSample(IMFSample** sample) { return call<&Entries::create_sample>(sample); }

HRESULT WINAPI MFCreateMediaType(IMFMediaType** type) {
  return call<&Entries::create_media_type>(type);
}

}  // extern "C"
