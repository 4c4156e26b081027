/*
 * Subscribes to six of the view's events and translates them into calls on the program's handlers.
 * subscribe() builds one Listener, and listen() wraps it in a COM callback per event, where the
 * type of the event's arguments picks the matching on(). Two handlers also send an answer back:
 * on_navigation decides whether a navigation is cancelled, and on_custom_protocol supplies the
 * response that respond() builds. Subscribing has to come before the first Navigate, or the page's
 * own requests would be missed.
 */
#include "app/web_view/windows/view_events.h"

#include <shlwapi.h>

#include "app/web_view/web_view_log.h"
#include "app/web_view/windows/callback.h"
#include "os/windows/handle.h"
#include "os/windows/wide.h"

namespace velmorak::app::webview2 {
namespace {

// Calls a getter that hands out a string allocated for the caller, and frees it after the
// conversion. A failed call and a null text both give nullopt, so callers have one case to test.
template <class Object>
std::optional<std::string> read_text(Object& object, HRESULT (Object::*getter)(wchar_t**)) {
  wchar_t* text = nullptr;
  if (FAILED((object.*getter)(&text)) || text == nullptr) return std::nullopt;
  const os::Owned<wchar_t*, CoTaskMemFree> owned(text);
  return os::from_wide(text);
}

const wchar_t* reason_phrase(int status) {
  return status == 200 ? L"OK" : status == 404 ? L"Not Found" : L"Bad Request";
}

// Shared by the engine's callbacks, so that it lives for as long as any of them can be called.
struct Listener {
  // Only the top document's messages come this way. One that is not a text is none of ours.
  void on(View&, WebMessageReceivedEventArgs& event) const {
    const auto source = read_text(event, &WebMessageReceivedEventArgs::get_Source);
    auto body = read_text(event, &WebMessageReceivedEventArgs::TryGetWebMessageAsString);
    if (source && body) handlers.on_ipc_message(*source, *std::move(body));
  }

  void on(View&, NavigationStartingEventArgs& event) const {
    const auto url = read_text(event, &NavigationStartingEventArgs::get_Uri);
    // An address that cannot be read is refused without asking.
    if (!url || !handlers.on_navigation(*url)) event.put_Cancel(TRUE);
  }

  // A navigation that was refused completes too.
  void on(View& view, NavigationCompletedEventArgs& event) const {
    // Stays FALSE if the getter fails, so an unknown outcome counts as not loaded.
    BOOL loaded = FALSE;
    event.get_IsSuccess(&loaded);
    const auto url = read_text(view, &View::get_Source);
    if (loaded && url) handlers.on_page_load(*url);
  }

  void on(View&, NewWindowRequestedEventArgs& event) const {
    // Tells the engine that the request is dealt with, so it opens no window of its own. This
    // comes first and does not hang on the address being readable.
    event.put_Handled(TRUE);
    if (const auto url = read_text(event, &NewWindowRequestedEventArgs::get_Uri)) {
      handlers.on_new_window(*url);
    }
  }

  // A request that is left without a response would go to the network.
  void on(View&, WebResourceRequestedEventArgs& event) const {
    os::ComPtr<WebResourceRequest> request;
    event.get_Request(request.put());
    const auto url = request ? read_text(*request, &WebResourceRequest::get_Uri) : std::nullopt;
    // The fallback has neither body nor content type, so it can still serve when the stream for
    // the real answer could not be made.
    if (!url || !respond(event, handlers.on_custom_protocol(*url))) respond(event, {.status = 400});
  }

  void on(View& view, ProcessFailedEventArgs& event) const {
    ProcessFailedKind kind{};
    if (FAILED(event.get_ProcessFailedKind(&kind))) return;
    if (kind == ProcessFailedKind::BrowserProcessExited) {
      kWebViewLog.error("the engine's process ended");
      handlers.on_close();
    } else if (kind == ProcessFailedKind::RenderProcessExited) {
      kWebViewLog.warn("the page's process ended; loading the page again");
      view.Navigate(page_url.c_str());
    }
  }

  bool respond(WebResourceRequestedEventArgs& event, const AssetResponse& asset) const {
    os::ComPtr<IStream> body;
    if (!asset.body.empty()) {
      // SHCreateMemStream copies the bytes, so the stream does not depend on the asset's storage.
      body = os::ComPtr<IStream>::adopt(SHCreateMemStream(
          reinterpret_cast<const BYTE*>(asset.body.data()), static_cast<UINT>(asset.body.size())));
      if (!body) return false;
    }
    // A type of text/html becomes the line "Content-Type: text/html", and an empty type gives an
    // empty header list.
    const std::wstring headers =
        asset.content_type.empty() ? L"" : L"Content-Type: " + os::to_wide(asset.content_type);
    os::ComPtr<WebResourceResponse> response;
    return SUCCEEDED(environment->CreateWebResourceResponse(body.get(), asset.status,
                                                            reason_phrase(asset.status),
                                                            headers.c_str(), response.put())) &&
           SUCCEEDED(event.put_Response(response.get()));
  }

  os::ComPtr<Environment> environment;
  WebViewHandlers handlers;
  std::wstring page_url;
};

template <class Interface>
os::WinResult<> listen(View& view, HRESULT (View::*add)(Interface*, EventToken*),
                       std::shared_ptr<const Listener> listener) {
  // Holding the view here would keep it alive through its own handler. It outlives its events.
  const auto handler = Callback<Interface>::create(
      [&view, listener](View*, auto* event) { listener->on(view, *event); });
  // Needed by the call but not kept, because no handler is removed one by one.
  EventToken token = 0;
  return os::check((view.*add)(handler.get(), &token));
}

}  // namespace

os::WinResult<> subscribe(View& view, os::ComPtr<Environment> environment,
                          const WebViewHandlers& handlers, const std::string& page_url) {
  const auto listener =
      std::make_shared<const Listener>(std::move(environment), handlers, os::to_wide(page_url));
  RETURN_IF_ERROR(listen(view, &View::add_WebMessageReceived, listener));
  RETURN_IF_ERROR(listen(view, &View::add_NavigationStarting, listener));
  RETURN_IF_ERROR(listen(view, &View::add_NavigationCompleted, listener));
  RETURN_IF_ERROR(listen(view, &View::add_NewWindowRequested, listener));
  RETURN_IF_ERROR(listen(view, &View::add_WebResourceRequested, listener));
  RETURN_IF_ERROR(listen(view, &View::add_ProcessFailed, listener));
  // Without a filter WebResourceRequested is not raised at all. The star takes in every path under
  // the origin, for all kinds of resource.
  const std::wstring everything = os::to_wide(kPageOrigin) + L"*";
  return os::check(view.AddWebResourceRequestedFilter(everything.c_str(), WebResourceContext::All));
}

}  // namespace velmorak::app::webview2
