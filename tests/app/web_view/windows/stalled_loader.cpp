// Takes the place of WebView2Loader.dll beside a copy of velmorak-app.exe. It reports a runtime,
// and the engine that it starts never answers, so the program waits in its window for as long as
// a test wants: with the single-instance lock taken and its hidden window open.

#include <objbase.h>

#include <cwchar>
#include <iterator>
#include <string_view>

namespace {

void say(std::string_view text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT
    GetAvailableCoreWebView2BrowserVersionString(const wchar_t*, wchar_t** version) {
  constexpr wchar_t kVersion[] = L"0.0.0.0 stalled";
  *version = static_cast<wchar_t*>(CoTaskMemAlloc(sizeof kVersion));
  std::wmemcpy(*version, kVersion, std::size(kVersion));
  return S_OK;
}

// The handler is kept, as the engine would keep it, and never called.
extern "C" __declspec(dllexport) HRESULT
    CreateCoreWebView2EnvironmentWithOptions(const wchar_t*, const wchar_t*, void*,
                                             IUnknown* handler) {
  handler->AddRef();
  say("stalled engine: starting\n");
  return S_OK;
}
