/*
 * Gives the tests of both platforms one page and one record of what a web view reports. options()
 * and handlers() go to create_web_view; the handlers answer its questions and append a line to
 * events_ for each report, which the tests compare as text. The handlers point to this object, so
 * it must outlive the view.
 */
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <mutex>

#include "app/web_view/web_view.h"
#include "support/temp_folder.h"

namespace velmorak::app {

inline const std::string kPageUrl = std::string(kPageOrigin) + "index.html?version=1";

// Stands where the app does: serves a page that runs the scripts it is sent, lets only that page
// load, and notes what the web view reports.
class RecordedPage {
 public:
  // A message with a run field is evaluated, and any other is sent back as JSON. The ?. lets the
  // page load where chrome.webview doesn't exist.
  static constexpr std::string_view kHtml = R"(<!doctype html><title>Test</title><body><script>
    window.say = (text) => ipc.postMessage(String(text));
    window.chrome.webview?.addEventListener("message", ({ data }) =>
      data.run ? eval(data.run) : say(JSON.stringify(data)));
  </script>)";

  WebViewOptions options() const {
    return {.title = "Test",
            .size = {800, 600},
            .minimum_size = {480, 360},
            .profile_folder = profile_ / "profile",
            .scripts = {"window.order = [typeof ipc];", "order.push('second');"},
            // Loaded as kPageUrl.
            .url = "velmorak://localhost/index.html?version=1"};
  }

  WebViewHandlers handlers() {
    return {
        .on_ipc_message = [this](auto url, auto body) { note("{} says {}", url, body); },
        .on_navigation =
            [this](auto url) {
              note("navigation {}", url);
              // The navigation is noted before the answer, so refused addresses are recorded too.
              return url.starts_with(kPageOrigin);
            },
        .on_custom_protocol =
            [](auto url) {
              // The query doesn't matter: index.html?frame gets the same page.
              return url.contains("index.html") ? AssetResponse{200, "text/html", kHtml}
                                                : AssetResponse{.status = 404};
            },
        .on_new_window = [this](auto url) { note("new window {}", url); },
        .on_page_load = [this](auto url) { note("loaded {}", url); },
        .on_close = [this] { note("close"); },
    };
  }

  std::vector<std::string> events() const {
    // Handlers may run on another thread than the test, so the reader gets a copy made under the
    // lock.
    const std::scoped_lock lock(mutex_);
    return events_;
  }

 private:
  template <class... Args>
  void note(fmt::format_string<const Args&...> text, const Args&... args) {
    const std::scoped_lock lock(mutex_);
    events_.push_back(fmt::format(text, args...));
  }

  test::TempFolder profile_;
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace velmorak::app
