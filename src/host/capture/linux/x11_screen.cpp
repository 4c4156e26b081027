#include <poll.h>

#include <optional>
#include <utility>

#include "host/capture/linux/excluded_windows.h"
#include "host/capture/linux/shared_image.h"
#include "host/capture/screen.h"
#include "host/encode/linux/openh264_encoder.h"

#include <X11/extensions/Xdamage.h>

namespace velmorak::host {
namespace {

// Well within the shortest time that a screen saver is ever set to.
constexpr Duration kWakePeriod = 20s;

// The root window. The server reports its first change after each grab and no further one, so a
// still screen costs nothing, and a restless one a single grab for each encoded picture.
class X11Screen final : public Screen {
 public:
  X11Screen(os::X11Display connection, int damage_event)
      : connection_(std::move(connection)), damage_event_(damage_event) {
    XSelectInput(display_, root_, StructureNotifyMask | SubstructureNotifyMask);
    excluded_.search(root_);
  }

  Result<Size, DuplicationError> duplicate() override {
    XWindowAttributes root;
    if (!XGetWindowAttributes(display_, root_, &root)) {
      return std::unexpected(DuplicationError{server_gone()});
    }
    size_ = size_of(root);
    happened_ = {.new_image = true};
    return size_;
  }

  VideoResult<std::unique_ptr<Encoder>> create_encoder(Size size, Bitrate bitrate) override {
    return host::create_encoder(size, bitrate);
  }

  VideoResult<> build_converter(Size captured, Size encoded) override {
    ASSIGN_OR_RETURN(SharedImage image, SharedImage::create(connection_, captured));
    image_.emplace(std::move(image));
    converter_.emplace(encoded);
    return {};
  }

  VideoResult<Acquired> acquire(Duration wait) override {
    keep_awake();
    handle_events();
    if (!happened_.new_image && !happened_.lost) {
      pollfd socket{.fd = ConnectionNumber(display_), .events = POLLIN};
      const timespec limit{.tv_sec = wait / 1s, .tv_nsec = wait % 1s / 1ns};
      if (ppoll(&socket, 1, &limit, nullptr) > 0) handle_events();
    }
    if (connection_.is_lost()) return std::unexpected(server_gone());
    return std::exchange(happened_, {});
  }

  VideoResult<const Picture*> convert() override {
    // An excluded window may come, move or go during the grab, so it is looked for on both sides.
    std::vector<Rectangle> hidden;
    excluded_.add_areas(hidden);
    XDamageSubtract(display_, damage_, None, None);
    if (!image_->grab()) happened_.lost = true;
    handle_events();
    excluded_.add_areas(hidden);

    for (const Rectangle& area : hidden) image_->blank(area);
    return &converter_->convert(image_->view());
  }

 private:
  static Error server_gone() { return {"the X server is gone"}; }

  static Size size_of(const auto& window) {
    return {static_cast<std::uint32_t>(window.width), static_cast<std::uint32_t>(window.height)};
  }

  void keep_awake() {
    const Instant now = Clock::now();
    if (now < next_wake_at_) return;
    XResetScreenSaver(display_);
    next_wake_at_ = now + kWakePeriod;
  }

  void handle_events() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == damage_event_) {
        happened_.new_image = true;
      } else if (event.type == MapNotify) {
        excluded_.search(event.xmap.window);
      } else if (event.type == ReparentNotify) {
        excluded_.search(event.xreparent.window);
      } else if (event.type == ConfigureNotify && event.xconfigure.window == root_) {
        if (size_of(event.xconfigure) != size_) happened_.lost = true;
      }
    }
  }

  os::X11Display connection_;
  Display* const display_ = connection_.get();
  const Window root_ = DefaultRootWindow(display_);
  // The server frees it with the connection.
  const Damage damage_ = XDamageCreate(display_, root_, XDamageReportNonEmpty);
  const int damage_event_;
  ExcludedWindows excluded_{display_};

  Size size_;
  std::optional<SharedImage> image_;
  std::optional<ColourConverter> converter_;
  Acquired happened_;  // Since the last `acquire`.
  Instant next_wake_at_ = Instant::min();
};

}  // namespace

VideoResult<std::unique_ptr<Screen>> open_screen() {
  ASSIGN_OR_RETURN(os::X11Display connection, os::X11Display::open());
  int first_event, first_error;
  if (!XDamageQueryExtension(connection.get(), &first_event, &first_error)) {
    return fail("the X server lacks the DAMAGE extension");
  }
  return std::make_unique<X11Screen>(std::move(connection), first_event + XDamageNotify);
}

}  // namespace velmorak::host
