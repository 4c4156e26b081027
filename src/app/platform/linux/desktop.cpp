#include "app/platform/desktop.h"

#include <poll.h>

#include "app/platform/linux/search_path.h"
#include "app/platform/linux/x11_window.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "os/process.h"

// Last, for its macros.
#include <X11/Xlib.h>

namespace velmorak::app {
namespace {

constexpr Logger kLog{"velmorak_app::platform"};

// The clipboard's content is with the program that copied it, which may hang.
constexpr auto kClipboardLimit = 2s;
constexpr char kAnswerProperty[] = "VELMORAK_CLIPBOARD";

std::optional<XSelectionEvent> await_selection(const os::X11Display& display, Window window) {
  const Instant deadline = Clock::now() + kClipboardLimit;
  XEvent event;
  while (!XCheckTypedWindowEvent(display.get(), window, SelectionNotify, &event)) {
    const auto left = (deadline - Clock::now()) / 1ms;
    if (left <= 0 || display.is_lost()) return std::nullopt;
    pollfd connection{.fd = ConnectionNumber(display.get()), .events = POLLIN};
    poll(&connection, 1, static_cast<int>(left));
  }
  return event.xselection;
}

}  // namespace

std::optional<std::string> clipboard_text() {
  const auto connection = os::X11Display::open();
  if (!connection) return std::nullopt;
  Display* display = connection->get();

  // It goes with the connection.
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(display, atom(display, "CLIPBOARD"), atom(display, "UTF8_STRING"),
                    atom(display, kAnswerProperty), window, CurrentTime);
  const auto answer = await_selection(*connection, window);
  if (!answer || answer->property == None) return std::nullopt;
  // A text so long that it is offered in pieces reads as empty. No link is that long.
  return to_utf8(to_utf32(text_property(display, window, kAnswerProperty)));
}

void open_in_browser(std::string_view url) {
  const auto opener = find_program("xdg-open");
  if (!opener) return kLog.warn("opening a link: xdg-open is not installed");
  if (const auto started = os::DetachedProcess::start(*opener, {std::string(url)}); !started) {
    kLog.warn("opening a link: {}", started.error());
  }
}

bool is_packaged_app() { return false; }

}  // namespace velmorak::app
