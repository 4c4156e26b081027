/*
 * Builds the callbacks through which the web view reaches the program. Messages, navigations and
 * the closing of the window become user events, asset requests go straight to serve_asset, and new
 * windows go to the caller's function. The lambdas hold their own copies of what they use, so they
 * outlive the call that made them.
 */
#include "app/page/handlers.h"

#include "app/app_log.h"
#include "app/page/asset_server.h"

namespace velmorak::app {
namespace {

bool belongs_to_page(std::string_view url) { return url.starts_with(kPageOrigin); }

}  // namespace

WebViewHandlers page_handlers(EventProxy send_user_event, Instant start,
                              std::function<void(std::string_view url)> open_link) {
  WebViewHandlers handlers;
  handlers.on_ipc_message = [send_user_event](std::string_view url, std::string body) {
    if (!belongs_to_page(url)) return kAppLog.warn("ignoring a message from {}", url);
    // Stamped on arrival, so the time does not include any wait before the event is handled.
    send_user_event(event::PageMessage{std::move(body), unix_time_micros()});
  };
  handlers.on_navigation = [send_user_event](std::string_view url) {
    const bool allowed = belongs_to_page(url);
    // Sent for a refused navigation too; the return value is what decides.
    send_user_event(event::Navigation{std::string(url), allowed});
    return allowed;
  };
  handlers.on_custom_protocol = serve_asset;
  handlers.on_new_window = [open_link = std::move(open_link)](std::string_view url) {
    if (url.starts_with("https://")) open_link(url);
  };
  handlers.on_page_load = [start](std::string_view url) {
    kAppLog.info("loaded {}", url, field("ms", (Clock::now() - start) / 1ms));
  };
  handlers.on_close = [send_user_event] { send_user_event(event::CloseRequested{}); };
  return handlers;
}

}  // namespace velmorak::app
