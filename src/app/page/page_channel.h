#pragma once

#include <cstdint>
#include <string>

#include "app/page/page_backlog.h"
#include "app/web_view/web_view.h"
#include "base/bytes.h"

namespace velmorak::app {

// The way to the page. What cannot be posted is logged and dropped. The UI thread owns it.
class PageChannel {
 public:
  explicit PageChannel(WebView& web_view) : web_view_(web_view) {}

  void post_to_page(std::string json);
  void post_ping();
  void post_video_frame(std::uint64_t handed_micros, ByteView access_unit);

  PageBacklog& backlog() { return backlog_; }

 private:
  Result<> post_json_to_page(std::string json);

  WebView& web_view_;
  PageBacklog backlog_;
};

}  // namespace velmorak::app
