#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/web_view/linux/devtools_pipe.h"
#include "app/web_view/web_view.h"
#include "base/json.h"

namespace velmorak::app {

// Makes a web view of the browser's first window, through the DevTools protocol: it answers the
// page's requests, carries its messages and closes every other window.
// `post_json` is for any thread, and the rest for the thread that reads the pipe.
class PageDriver {
 public:
  PageDriver(DevToolsPipe& pipe, const WebViewOptions& options, WebViewHandlers handlers);

  // Handles the browser's events until the pipe closes.
  void run();

  Result<> post_json(std::string json);

 private:
  // The top document's script context, which is all that may talk to the program.
  struct Document {
    std::string session;
    std::int64_t context = 0;
  };

  void on_event(std::string_view method, const json::Value& event);
  void on_attached(const json::Value& event);
  void on_request(const json::Value& event);
  void on_navigated(const json::Value& frame);
  void on_context_created(const json::Value& context);
  void on_binding_called(const json::Value& event);
  void on_loaded();

  void set_up_page();
  void load_page();
  // To the browser itself when there is no session. Returns the id that its answer will carry.
  std::int32_t command(std::string_view session, std::string_view method,
                       json::Object parameters = {});

  DevToolsPipe& pipe_;
  const WebViewHandlers handlers_;
  const std::vector<std::string> scripts_;
  const std::string page_url_;

  std::string session_;
  std::optional<std::int32_t> set_up_id_;
  // The window's id as a target, and also that of its top frame.
  std::string frame_;
  // Empty until the page has first taken the place of the window's empty document.
  std::string document_url_;

  std::atomic<std::int32_t> last_id_ = 0;
  std::mutex document_mutex_;
  Document document_;
};

}  // namespace velmorak::app
