/*
 * Runs the web view as a separate browser process that is steered over a socket pair.
 * create_web_view opens the display, starts the browser with one end of the pair and builds a
 * ChromiumView on the other. From its constructor on, a thread reads the browser's events through
 * the page driver, while the calling thread polls the X display for the browser's window. Window
 * calls then go to that window, and JSON for the page goes to the driver.
 */
#include "app/web_view/web_view.h"

#include <sys/socket.h>

#include <future>

#include "app/web_view/linux/browser_process.h"
#include "app/web_view/linux/browser_window.h"
#include "app/web_view/linux/page_driver.h"
#include "app/web_view/web_view_log.h"
#include "base/thread.h"
#include "os/linux/system_error.h"

namespace velmorak::app {
namespace {

constexpr auto kWindowLimit = 60s;

// The window and the page are a browser's, in a process of its own.
class ChromiumView final : public WebView {
 public:
  ChromiumView(os::X11Display display, std::unique_ptr<BrowserProcess> browser,
               os::FileDescriptor socket, const WebViewOptions& options, WebViewHandlers handlers)
      : display_(std::move(display)),
        browser_(std::move(browser)),
        pipe_(std::move(socket)),
        page_(pipe_, options, std::move(handlers)),
        reading_(std::async(std::launch::async, [this] {
          set_thread_name("devtools-read");
          page_.run();
        })) {}
  // Closing the pipe ends page_.run(). The future from std::async blocks in its destructor until
  // then, so without this the destruction would hang.
  ~ChromiumView() override { pipe_.close(); }

  Result<> await_window(const WebViewOptions& options) {
    const Instant deadline = Clock::now() + kWindowLimit;
    while (!(window_ = BrowserWindow::find(display_.get(), browser_->id()))) {
      // This wait is also the pause between two looks for the window. The future becomes ready
      // only when run() has ended, so a browser that quits early is reported without waiting for
      // kWindowLimit.
      if (reading_.wait_for(10ms) == std::future_status::ready) {
        return fail("the browser ended before it showed a window; is another one using {}?",
                    options.profile_folder.native());
      }
      if (Clock::now() > deadline) return fail("the browser showed no window");
    }
    window_->set_minimum_size(options.minimum_size);
    return {};
  }

  Result<> post_json(std::string json) override { return page_.post_json(std::move(json)); }

  NativeWindow window() const override { return NativeWindow{window_->id()}; }
  bool is_in_front() const override { return window_->is_in_front(); }
  void bring_to_front() override { window_->bring_to_front(); }
  bool is_fullscreen() const override { return window_->is_fullscreen(); }
  void set_fullscreen(bool on) override { window_->set_fullscreen(on); }

 private:
  os::X11Display display_;
  std::unique_ptr<BrowserProcess> browser_;
  // Empty until await_window succeeds. The methods above dereference it unchecked, so the view is
  // handed out only after that.
  std::optional<BrowserWindow> window_;
  DevToolsPipe pipe_;
  PageDriver page_;
  // Last, so that its thread is joined first.
  std::future<void> reading_;
};

}  // namespace

bool ensure_webview2_runtime() {
  const auto browser = find_browser();
  if (!browser) kWebViewLog.error("{}", browser.error());
  return browser.has_value();
}

Result<std::unique_ptr<WebView>> create_web_view(const WebViewOptions& options,
                                                 WebViewHandlers handlers) {
  ASSIGN_OR_RETURN(auto display, os::X11Display::open());
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return os::last_failure();
  os::FileDescriptor ours(ends[0]);
  ASSIGN_OR_RETURN(auto browser, BrowserProcess::start(options, os::FileDescriptor(ends[1])));

  auto view = std::make_unique<ChromiumView>(std::move(display), std::move(browser),
                                             std::move(ours), options, std::move(handlers));
  // On failure the view is destroyed here, which closes the pipe and joins the reading thread.
  RETURN_IF_ERROR(view->await_window(options));
  return view;
}

}  // namespace velmorak::app
