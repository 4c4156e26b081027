#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>

#include "app/web_view/web_view.h"
#include "base/result.h"
#include "os/linux/file_descriptor.h"

namespace velmorak::app {

// Chromium or one of its relatives, from the PATH.
[[nodiscard]] Result<std::filesystem::path> find_browser();

// A browser that shows one empty app window and can reach no network. It takes its orders over a
// socket and ends when the other side of that closes, so it does not outlive even a killed app.
class BrowserProcess {
 public:
  static Result<std::unique_ptr<BrowserProcess>> start(const WebViewOptions& options,
                                                       os::FileDescriptor devtools_socket);
  BrowserProcess(const BrowserProcess&) = delete;
  // Close the socket first. The browser then has a moment to save the page's storage.
  ~BrowserProcess();

  [[nodiscard]] pid_t id() const { return id_; }

 private:
  explicit BrowserProcess(pid_t id) : id_(id) {}

  pid_t id_;
};

}  // namespace velmorak::app
