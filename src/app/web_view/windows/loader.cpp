/*
 * Loads WebView2Loader.dll from beside the executable and calls two of its functions. Each caller
 * names an export and its signature, and loader_function turns that into a typed pointer or an
 * error with the file's path. find_runtime only asks for a version, while create_environment
 * starts the engine and waits in complete() for its answer.
 */
#include "app/web_view/windows/loader.h"

#include "app/web_view/windows/callback.h"
#include "os/environment.h"
#include "os/process.h"
#include "os/windows/handle.h"

namespace velmorak::app::webview2 {
namespace {

template <class Signature>
Result<Signature*> loader_function(const char* name) {
  ASSIGN_OR_RETURN(auto file, os::own_executable());
  file.replace_filename(L"WebView2Loader.dll");
  // The full path fixes where the loader itself comes from; the flag makes Windows look for its
  // dependencies in System32 alone.
  const HMODULE loader = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const FARPROC function = loader ? GetProcAddress(loader, name) : nullptr;
  if (function == nullptr) {
    // Read at once, since later calls could overwrite the thread's last error.
    const auto error = os::WinError::last();
    return fail("{}: {}", os::path_text(file), error);
  }
  return reinterpret_cast<Signature*>(reinterpret_cast<void (*)()>(function));
}

}  // namespace

Result<> find_runtime() {
  using GetVersion = HRESULT(const wchar_t* browser_folder, wchar_t** version);
  ASSIGN_OR_RETURN(auto* const get_version,
                   loader_function<GetVersion>("GetAvailableCoreWebView2BrowserVersionString"));
  wchar_t* text = nullptr;
  RETURN_IF_ERROR(os::check(get_version(nullptr, &text)));
  const os::Owned<wchar_t*, CoTaskMemFree> version(text);
  if (!version) return fail("{}", os::WinError::from_win32(ERROR_FILE_NOT_FOUND));
  return {};
}

Result<os::ComPtr<Environment>> create_environment(const std::filesystem::path& profile_folder) {
  using Create = HRESULT(const wchar_t* browser_folder, const wchar_t* profile_folder,
                         IUnknown* options, EnvironmentCreatedHandler* handler);
  ASSIGN_OR_RETURN(auto* const create,
                   loader_function<Create>("CreateCoreWebView2EnvironmentWithOptions"));
  os::ComPtr<Environment> environment;
  // The callback only borrows what was made, so share() takes a reference that outlasts it.
  RETURN_IF_ERROR(complete<EnvironmentCreatedHandler>(
      [&](auto* handler) { return create(nullptr, profile_folder.c_str(), nullptr, handler); },
      [&](Environment* made) { environment = os::ComPtr<Environment>::share(made); }));
  return environment;
}

}  // namespace velmorak::app::webview2
