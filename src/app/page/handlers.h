#pragma once

#include "app/user_event.h"
#include "app/web_view/web_view.h"
#include "base/clock.h"

namespace velmorak::app {

// The web view's side of the bridge. Only the program's own page may talk to the program or be
// shown in its window; an https link that the page opens goes to `open_link`.
WebViewHandlers page_handlers(EventProxy send_user_event, Instant start,
                              std::function<void(std::string_view url)> open_link);

}  // namespace velmorak::app
