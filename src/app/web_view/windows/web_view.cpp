#include "app/web_view/web_view.h"

#include "app/platform/desktop.h"
#include "app/web_view/document_scripts.h"
#include "app/web_view/windows/app_window.h"
#include "app/web_view/windows/callback.h"
#include "app/web_view/windows/loader.h"
#include "app/web_view/windows/view_events.h"
#include "base/build_settings.h"
#include "base/log.h"
#include "os/windows/wide.h"

namespace velmorak::app {
namespace {

using namespace webview2;

constexpr Logger kLog{"velmorak_app::platform::win"};

// The engine brings `window.chrome.webview` itself.
constexpr std::string_view kBridge =
    "window.ipc = Object.freeze({ postMessage: (text) => window.chrome.webview.postMessage(text) "
    "});";

class EmbeddedView final : public WebView, AppWindow::Content {
 public:
  EmbeddedView(os::ComApartment apartment, WebViewHandlers handlers)
      : apartment_(std::move(apartment)), handlers_(std::move(handlers)) {}

  ~EmbeddedView() override {
    // Closing moves the focus, which must find the controller gone. It also drops the callbacks.
    if (const auto controller = std::move(controller_)) controller->Close();
  }

  // The window is on screen, and alive, while the engine starts.
  Result<> open(const WebViewOptions& options) {
    RETURN_IF_ERROR(window_.open(options));
    ASSIGN_OR_RETURN(const auto environment, create_environment(options.profile_folder));
    RETURN_IF_ERROR(complete<ControllerCreatedHandler>(
        [&](auto* handler) {
          return environment->CreateCoreWebView2Controller(window_.handle(), handler);
        },
        [&](Controller* made) { controller_ = os::ComPtr<Controller>::share(made); }));
    // Catches up with what happened to the window before there was a controller to tell.
    on_resized();
    if (GetFocus() == window_.handle()) on_focused();

    RETURN_IF_ERROR(os::check(controller_->get_CoreWebView2(view_.put())));
    RETURN_IF_ERROR(switch_off_browser_features());
    const std::string url = served_under_https(options.url);
    RETURN_IF_ERROR(subscribe(*view_, environment, handlers_, url));
    RETURN_IF_ERROR(add_scripts(options));
    RETURN_IF_ERROR(os::check(view_->Navigate(os::to_wide(url).c_str())));
    return {};
  }

  Result<> post_json(std::string json) override {
    // Every video frame passes here: one conversion, into a buffer that is kept. No text has more
    // UTF-16 units than it has bytes.
    const int size = static_cast<int>(json.size() + 1);
    if (wide_json_.size() <= json.size()) wide_json_.resize(json.size() + 1);
    if (MultiByteToWideChar(CP_UTF8, 0, json.c_str(), size, wide_json_.data(), size) == 0) {
      return os::last_failure();
    }
    RETURN_IF_ERROR(os::check(view_->PostWebMessageAsJson(wide_json_.data())));
    return {};
  }

  NativeWindow window() const override {
    return NativeWindow{reinterpret_cast<std::uintptr_t>(window_.handle())};
  }
  bool is_in_front() const override { return window_.is_in_front(); }
  void bring_to_front() override { window_.bring_to_front(); }
  bool is_fullscreen() const override { return window_.is_fullscreen(); }
  void set_fullscreen(bool on) override { window_.set_fullscreen(on); }

 private:
  os::WinResult<> switch_off_browser_features() {
    os::ComPtr<Settings> settings;
    RETURN_IF_ERROR(os::check(view_->get_Settings(settings.put())));
    RETURN_IF_ERROR(os::check(settings->put_IsStatusBarEnabled(FALSE)));
    RETURN_IF_ERROR(os::check(settings->put_AreDevToolsEnabled(FALSE)));
    RETURN_IF_ERROR(os::check(settings->put_AreDefaultContextMenusEnabled(FALSE)));
    return os::check(settings->put_IsZoomControlEnabled(FALSE));
  }

  // A script is sure to run only in documents that are asked for after it was confirmed.
  os::WinResult<> add_scripts(const WebViewOptions& options) {
    for (const std::string& script : document_scripts(kBridge, options.scripts)) {
      const std::wstring source = os::to_wide(script);
      RETURN_IF_ERROR(complete<ScriptAddedHandler>(
          [&](auto* handler) {
            return view_->AddScriptToExecuteOnDocumentCreated(source.c_str(), handler);
          },
          [](const wchar_t*) {}));
    }
    return {};
  }

  // The engine learns nothing from its parent window by itself, apart from the monitor's scale.
  void on_resized() override {
    if (!controller_) return;
    // A minimised window has no area, and the page keeps its layout.
    if (!window_.is_minimised()) controller_->put_Bounds(window_.inner_area());
    controller_->put_IsVisible(!window_.is_minimised());
  }
  void on_moved() override {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }
  void on_focused() override {
    if (controller_) controller_->MoveFocus(MoveFocusReason::Programmatic);
  }
  void on_close_requested() override { handlers_.on_close(); }

  os::ComApartment apartment_;
  WebViewHandlers handlers_;
  AppWindow window_{*this};
  os::ComPtr<Controller> controller_;
  os::ComPtr<View> view_;
  std::vector<wchar_t> wide_json_;
};

}  // namespace

bool ensure_webview2_runtime() {
  const auto found = find_runtime();
  if (found) return true;
  kLog.error("no WebView2 Runtime: {}", found.error());
  const int answer = MessageBoxW(
      nullptr,
      L"Fenwiq needs the Microsoft Edge WebView2 Runtime, which isn't installed on this PC.\n\n"
      L"Open its download page?",
      L"Fenwiq", MB_YESNO | MB_ICONERROR | MB_SETFOREGROUND);
  if (answer == IDYES) open_in_browser(build_settings::kWebView2DownloadPage);
  return false;
}

Result<std::unique_ptr<WebView>> create_web_view(const WebViewOptions& options,
                                                 WebViewHandlers handlers) {
  ASSIGN_OR_RETURN(auto apartment, os::ComApartment::enter(COINIT_APARTMENTTHREADED));
  auto view = std::make_unique<EmbeddedView>(std::move(apartment), std::move(handlers));
  RETURN_IF_ERROR(view->open(options));
  return view;
}

}  // namespace velmorak::app
