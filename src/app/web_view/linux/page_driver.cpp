#include "app/web_view/linux/page_driver.h"

#include <algorithm>

#include "app/web_view/document_scripts.h"
#include "app/web_view/web_view_log.h"
#include "base/base64.h"

namespace velmorak::app {
namespace {

constexpr std::string_view kBinding = "postToProgram";

constexpr std::string_view kBridge = R"(
  const post = window.postToProgram;
  delete window.postToProgram;
  window.ipc = Object.freeze({ postMessage: (text) => post(text) });
  (window.chrome ??= {}).webview = new EventTarget();
  addEventListener("contextmenu", (event) => event.preventDefault());)";

// The message is this function's argument, so nothing in it can become script.
constexpr std::string_view kDeliver =
    "function(data){chrome.webview.dispatchEvent(new MessageEvent('message',{data}))}";

// Null when there is no such member, so that look-ups can be chained.
const json::Value& member(const json::Value& object, std::string_view key) {
  static const json::Value kMissing;
  const auto* members = std::get_if<json::Object>(&object.data());
  if (members == nullptr) return kMissing;
  const auto found = std::ranges::find(*members, key, &json::Member::key);
  return found == members->end() ? kMissing : found->value;
}

std::string text(const json::Value& object, std::string_view key) {
  return member(object, key).as<std::string>().value_or("");
}

std::int64_t number(const json::Value& object, std::string_view key) {
  return member(object, key).as<std::int64_t>().value_or(0);
}

json::Object fulfilment(const std::string& request, const AssetResponse& response) {
  json::Array headers;
  if (!response.content_type.empty()) {
    headers.emplace_back(json::Object{{"name", "Content-Type"}, {"value", response.content_type}});
  }
  return {{"requestId", request},
          {"responseCode", response.status},
          {"responseHeaders", std::move(headers)},
          {"body", to_base64(bytes_of(response.body))}};
}

}  // namespace

PageDriver::PageDriver(DevToolsPipe& pipe, const WebViewOptions& options, WebViewHandlers handlers)
    : pipe_(pipe),
      handlers_(std::move(handlers)),
      scripts_(document_scripts(kBridge, options.scripts)),
      page_url_(served_under_https(options.url)) {}

void PageDriver::run() {
  command({}, "Fetch.enable");
  command({}, "Target.setAutoAttach",
          {{"autoAttach", true},
           {"flatten", true},
           {"waitForDebuggerOnStart", true},
           {"filter", json::Array{json::Object{{"type", "page"}}}}});

  while (const auto received = pipe_.receive()) {
    const auto message = json::parse(*received);
    if (!message) {
      kWebViewLog.warn("a message of the browser's: {}", message.error());
    } else if (set_up_id_ && number(*message, "id") == *set_up_id_) {
      load_page();
    } else if (const auto refusal = text(member(*message, "error"), "message"); !refusal.empty()) {
      // Usual for whatever was under way when a document went.
      kWebViewLog.debug("the browser refused a command: {}", refusal);
    } else if (const auto from = text(*message, "sessionId"); from.empty() || from == session_) {
      on_event(text(*message, "method"), member(*message, "params"));
    }
  }
  handlers_.on_close();
}

Result<> PageDriver::post_json(std::string json) {
  const std::scoped_lock lock(document_mutex_);
  // Between two documents nobody listens.
  if (document_.context == 0) return {};
  auto head =
      fmt::format(R"({{"id":{},"sessionId":"{}","method":"Runtime.callFunctionOn","params":{{)"
                  R"("executionContextId":{},"functionDeclaration":"{}","arguments":[{{"value":)",
                  ++last_id_, document_.session, document_.context, kDeliver);
  if (!pipe_.send({std::move(head), std::move(json), "}]}}"})) return fail("the browser is gone");
  return {};
}

void PageDriver::on_event(std::string_view method, const json::Value& event) {
  if (method == "Runtime.bindingCalled") {
    on_binding_called(event);
  } else if (method == "Fetch.requestPaused") {
    on_request(event);
  } else if (method == "Page.frameNavigated") {
    on_navigated(member(event, "frame"));
  } else if (method == "Runtime.executionContextCreated") {
    on_context_created(member(event, "context"));
  } else if (method == "Runtime.executionContextsCleared") {
    const std::scoped_lock lock(document_mutex_);
    document_ = {};
  } else if (method == "Page.loadEventFired") {
    on_loaded();
  } else if (method == "Page.windowOpen") {
    handlers_.on_new_window(text(event, "url"));
  } else if (method == "Inspector.targetCrashed") {
    kWebViewLog.warn("the page's process ended; loading the page again");
    load_page();
  } else if (method == "Target.attachedToTarget") {
    on_attached(event);
  } else if (method == "Target.detachedFromTarget" && text(event, "sessionId") == session_) {
    pipe_.close();
  }
}

void PageDriver::on_attached(const json::Value& event) {
  std::string session = text(event, "sessionId");
  std::string target = text(member(event, "targetInfo"), "targetId");
  if (session_.empty()) {
    session_ = std::move(session);
    frame_ = std::move(target);
    return set_up_page();
  }
  // Closing a window that is still held would leave the page that opened it hanging.
  command(session, "Runtime.runIfWaitingForDebugger");
  command({}, "Target.closeTarget", {{"targetId", target}});
}

void PageDriver::on_request(const json::Value& event) {
  const std::string request = text(event, "requestId");
  const std::string url = text(member(event, "request"), "url");
  const bool navigates =
      text(event, "resourceType") == "Document" && text(event, "frameId") == frame_;
  const bool refused = navigates && !handlers_.on_navigation(url);
  if (refused || !url.starts_with(kPageOrigin)) {
    // The one reason that leaves the document in place, rather than an error page.
    command({}, "Fetch.failRequest", {{"requestId", request}, {"errorReason", "Aborted"}});
  } else {
    command({}, "Fetch.fulfillRequest", fulfilment(request, handlers_.on_custom_protocol(url)));
  }
}

void PageDriver::on_navigated(const json::Value& frame) {
  if (text(frame, "id") != frame_) return;
  const std::string url = text(frame, "url");
  if (url.starts_with(kPageOrigin)) {
    document_url_ = url;
  } else if (!document_url_.empty()) {
    // An address such as about:blank makes no request, so it can only be refused by going back.
    document_url_ = url;
    if (!handlers_.on_navigation(url)) load_page();
  }
}

void PageDriver::on_context_created(const json::Value& context) {
  const json::Value& place = member(context, "auxData");
  if (text(place, "frameId") != frame_ || member(place, "isDefault") != json::Value(true)) return;
  const std::scoped_lock lock(document_mutex_);
  document_ = {session_, number(context, "id")};
}

void PageDriver::on_binding_called(const json::Value& event) {
  // Frames get the binding too. Only this thread writes the document, so reading takes no lock.
  if (number(event, "executionContextId") != document_.context) return;
  // The scripts may also have run in the empty document that the window starts with.
  if (document_url_.empty()) return;
  handlers_.on_ipc_message(document_url_, text(event, "payload"));
}

void PageDriver::on_loaded() {
  if (!document_url_.starts_with(kPageOrigin)) return;
  // Otherwise the mouse's back button would lead to the empty document.
  command(session_, "Page.resetNavigationHistory");
  handlers_.on_page_load(document_url_);
}

void PageDriver::set_up_page() {
  command(session_, "Page.enable");
  command(session_, "Runtime.enable");
  command(session_, "Runtime.addBinding", {{"name", kBinding}});
  for (const std::string& script : scripts_) {
    command(session_, "Page.addScriptToEvaluateOnNewDocument", {{"source", script}});
  }
  // The commands above are for the page's process, and a navigation is for the browser's, where it
  // could overtake them. So it waits for this one's answer.
  set_up_id_ = command(session_, "Runtime.runIfWaitingForDebugger");
}

void PageDriver::load_page() { command(session_, "Page.navigate", {{"url", page_url_}}); }

std::int32_t PageDriver::command(std::string_view session, std::string_view method,
                                 json::Object parameters) {
  const std::int32_t id = ++last_id_;
  json::Object message{{"id", id}, {"method", method}, {"params", std::move(parameters)}};
  if (!session.empty()) message.push_back({"sessionId", session});
  pipe_.send({.head = json::write(std::move(message))});
  return id;
}

}  // namespace velmorak::app
