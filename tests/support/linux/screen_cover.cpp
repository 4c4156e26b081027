#include "support/screen_cover.h"

#include <poll.h>

#include <array>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <X11/Xutil.h>

namespace velmorak::test {
namespace {

constexpr int kLineHeight = 18;
constexpr int kLetterWidth = 6;

std::string line_of_words(std::minstd_rand& random, std::size_t longest) {
  constexpr std::array kWords = {"the",     "screen", "of",     "another", "computer", "Fenwiq",
                                 "picture", "is",     "sharp,", "quick",   "and",      "1920x1080"};
  const std::size_t length = longest / 2 + random() % (longest / 2);
  std::string line;
  while (line.size() < length) line += std::string(kWords[random() % kWords.size()]) + ' ';
  return line;
}

}  // namespace

struct ScreenCover::State {
  explicit State(Display* opened) : display(opened) {
    XSetWindowAttributes attributes{.background_pixel = 0xFFFFFF, .override_redirect = True};
    window =
        XCreateWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    XSetGraphicsExposures(display, context, False);
    XSelectInput(display, window, ButtonPressMask);
    XMapRaised(display, window);
    XSync(display, False);
  }
  ~State() { XCloseDisplay(display); }

  // Twice the same text, so that a screenful can be cut from it at any offset.
  void draw_page() {
    page = XCreatePixmap(display, window, width, 2 * page_period, depth);
    XSetForeground(display, context, 0xFFFFFF);
    XFillRectangle(display, page, context, 0, 0, width, 2 * page_period);
    XSetForeground(display, context, 0x202020);
    std::minstd_rand random;
    for (int y = kLineHeight - 4; y < page_period; y += kLineHeight) {
      const std::string line = line_of_words(random, width / kLetterWidth);
      for (const int top : {0, page_period}) {
        XDrawString(display, page, context, 8, top + y, line.data(), line.size());
      }
    }
  }

  void fill(std::span<const Patch> patches) {
    for (const Patch& patch : patches) {
      XSetForeground(display, context, patch.colour);
      XFillRectangle(display, window, context, patch.x, patch.y, patch.width, patch.height);
    }
  }

  void draw_at_once(auto draw) {
    XGrabServer(display);
    draw();
    XUngrabServer(display);
    XSync(display, False);
  }

  Display* const display;
  const int width = DisplayWidth(display, 0);
  const int height = DisplayHeight(display, 0);
  const int depth = DefaultDepth(display, 0);
  const int page_period = (height / kLineHeight + 1) * kLineHeight;
  const GC context = DefaultGC(display, 0);
  Window window;
  Pixmap page = None;
};

ScreenCover::ScreenCover(const VirtualDisplay& display) {
  Display* const opened = XOpenDisplay(display.name().c_str());
  if (!opened) throw std::runtime_error("cannot open the display " + display.name());
  state_ = std::make_unique<State>(opened);
}

ScreenCover::~ScreenCover() = default;

void ScreenCover::fill(int x, int y, int width, int height, std::uint32_t colour) {
  fill(std::array{Patch{x, y, width, height, colour}});
}

void ScreenCover::fill(std::span<const Patch> patches) {
  state_->draw_at_once([&] { state_->fill(patches); });
}

void ScreenCover::show_text(int offset, std::span<const Patch> patches) {
  State& screen = *state_;
  if (screen.page == None) screen.draw_page();
  screen.draw_at_once([&] {
    XCopyArea(screen.display, screen.page, screen.window, screen.context, 0,
              offset % screen.page_period, screen.width, screen.height, 0, 0);
    screen.fill(patches);
  });
}

void ScreenCover::show_noise(unsigned seed) {
  State& screen = *state_;
  std::minstd_rand random(seed + 1);
  std::vector<std::uint32_t> pixels(screen.width * screen.height);
  for (std::uint32_t& pixel : pixels) pixel = random() & 0xFFFFFF;

  XImage* const image =
      XCreateImage(screen.display, DefaultVisual(screen.display, 0), screen.depth, ZPixmap, 0,
                   reinterpret_cast<char*>(pixels.data()), screen.width, screen.height, 32, 0);
  XPutImage(screen.display, screen.window, screen.context, image, 0, 0, 0, 0, screen.width,
            screen.height);
  XFree(image);
  XSync(screen.display, False);
}

bool ScreenCover::wait_for_click(std::chrono::milliseconds limit) {
  Display* const display = state_->display;
  pollfd socket{.fd = ConnectionNumber(display), .events = POLLIN};
  XEvent event;
  while (!XCheckMaskEvent(display, ButtonPressMask, &event)) {
    if (poll(&socket, 1, static_cast<int>(limit.count())) <= 0) return false;
  }
  return true;
}

ScrollingText::ScrollingText(const VirtualDisplay& display, int pixels_a_picture, Overlay overlay)
    : cover_(display), thread_([=, this](const std::stop_token& stop) {
        constexpr std::chrono::nanoseconds kPeriod{1'000'000'000 / 60};
        auto next = std::chrono::steady_clock::now();
        for (int offset = 0; !stop.stop_requested(); offset += pixels_a_picture) {
          cover_.show_text(offset, overlay ? overlay() : std::vector<ScreenCover::Patch>{});
          std::this_thread::sleep_until(next += kPeriod);
        }
      }) {}

}  // namespace velmorak::test
