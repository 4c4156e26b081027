#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/native_window.h"
#include "base/result.h"

namespace velmorak::app {

// The program answers every request under this origin itself; none reaches a network.
inline constexpr std::string_view kPageOrigin = "https://velmorak.localhost/";

// The program's own scheme. Its addresses are served under kPageOrigin, which makes the page a
// secure context: velmorak://localhost/index.html loads as https://velmorak.localhost/index.html.
inline constexpr std::string_view kPageScheme = "velmorak://localhost/";

// What the web view loads for an address. Only those of the program's scheme change.
inline std::string served_under_https(std::string_view url) {
  if (!url.starts_with(kPageScheme)) return std::string(url);
  return std::string(kPageOrigin).append(url.substr(kPageScheme.size()));
}

// Both texts are constants of the program. An empty content type means no header.
struct AssetResponse {
  int status;
  std::string_view content_type;
  std::string_view body;
};

// Sizes are those of the inner area, in 96-dpi units.
struct WindowSize {
  int width;
  int height;
};

struct WebViewOptions {
  std::string title;
  WindowSize size;
  WindowSize minimum_size;
  std::filesystem::path profile_folder;
  // Run in this order in every top-level document, before its own scripts and once `window.ipc`
  // and `window.chrome.webview` exist.
  std::vector<std::string_view> scripts;
  // The page's address, in the program's scheme or under kPageOrigin.
  std::string url;
};

// What the web view reports and asks. The handlers share no state and only post to the event loop,
// so they may be called on any thread, and already while the web view is being created.
struct WebViewHandlers {
  // A text that the top document, at `url`, gave to `window.ipc.postMessage`.
  std::function<void(std::string_view url, std::string body)> on_ipc_message;
  // Whether the top document may go to `url`. A reload asks too.
  std::function<bool(std::string_view url)> on_navigation;
  // A request for anything under kPageOrigin.
  std::function<AssetResponse(std::string_view url)> on_custom_protocol;
  // The page asked for a new window, and got none.
  std::function<void(std::string_view url)> on_new_window;
  // A document has finished loading.
  std::function<void(std::string_view url)> on_page_load;
  // The user closed the window, or the engine's process is gone.
  std::function<void()> on_close;
};

// The app's one window, filled by the page. It belongs to the UI thread, and closes with this
// object. Nothing that is dropped on it has any effect.
class WebView {
 public:
  virtual ~WebView() = default;

  // Delivers a JSON text, parsed and in order, as a "message" event of `window.chrome.webview`.
  // Never waits for the page.
  virtual Result<> post_json(std::string json) = 0;

  [[nodiscard]] virtual NativeWindow window() const = 0;

  // Whether the keyboard's input goes to this window.
  [[nodiscard]] virtual bool is_in_front() const = 0;
  // Restores the window if it is minimised, and gives it the focus.
  virtual void bring_to_front() = 0;

  // Borderless, on the monitor that the window is on.
  [[nodiscard]] virtual bool is_fullscreen() const = 0;
  virtual void set_fullscreen(bool on) = 0;
};

// Whether the engine is installed. When it is not, the user has been told.
bool ensure_webview2_runtime();

// Opens the window and starts loading the page. Called on the UI thread, before the loop runs.
Result<std::unique_ptr<WebView>> create_web_view(const WebViewOptions& options,
                                                 WebViewHandlers handlers);

}  // namespace velmorak::app
