// Takes the place of WebView2Loader.dll, and leaves the answers to the test that loaded it.

#include <windows.h>

namespace {

template <class... Args>
HRESULT ask_test(const char* function, Args... args) {
  const auto address =
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(nullptr), function));
  return reinterpret_cast<HRESULT (*)(Args...)>(address)(args...);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT
    GetAvailableCoreWebView2BrowserVersionString(const wchar_t* browser, wchar_t** version) {
  return ask_test("engine_double_version", browser, version);
}

extern "C" __declspec(dllexport) HRESULT
    CreateCoreWebView2EnvironmentWithOptions(const wchar_t* browser, const wchar_t* profile,
                                             void* options, void* handler) {
  return ask_test("engine_double_create", browser, profile, options, handler);
}
