#pragma once

#include "app/web_view/web_view.h"
#include "app/web_view/windows/webview2.h"
#include "os/windows/com_ptr.h"

namespace velmorak::app::webview2 {

// Passes the view's events on to the handlers until its controller is closed. When the page's
// process dies, `page_url` is loaded again.
os::WinResult<> subscribe(View& view, os::ComPtr<Environment> environment,
                          const WebViewHandlers& handlers, const std::string& page_url);

}  // namespace velmorak::app::webview2
