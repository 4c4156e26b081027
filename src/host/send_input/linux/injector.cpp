#include "host/send_input/injector.h"

#include <string>
#include <utility>

#include "base/text.h"
#include "common/linux/key_codes.h"
#include "host/send_input/linux/release_on_crash.h"
#include "host/send_input/linux/typist.h"
#include "os/linux/x11_display.h"

#include <X11/extensions/XTest.h>

namespace velmorak::host {
namespace {

// X has no wheels: each notch is a click of one of two buttons.
struct WheelButtons {
  unsigned positive;
  unsigned negative;
  std::int32_t part_of_a_notch = 0;
};

// Plays operations on the X server through the XTest extension.
class XTestDevices {
 public:
  explicit XTestDevices(os::X11Display display) : display_(std::move(display)) {}

  Result<> play(std::span<const InputOp> ops) {
    for (const InputOp& op : ops) {
      if (!std::holds_alternative<input_op::KeyUnit>(op)) type_text();
      std::visit([this](const auto& step) { play(step); }, op);
    }
    type_text();
    auto played = display_.sync();
    // Every change of the layout is announced to us too, and would pile up.
    for (XEvent event; !display_.is_lost() && XQLength(x()) > 0;) XNextEvent(x(), &event);
    return played;
  }

 private:
  Display* x() const { return display_.get(); }

  void play(input_op::Move move) {
    // Asked each time, since the screen can change its size.
    XWindowAttributes screen{};
    if (!XGetWindowAttributes(x(), DefaultRootWindow(x()), &screen)) return;
    XTestFakeMotionEvent(x(), DefaultScreen(x()), move.x * screen.width / 65536,
                         move.y * screen.height / 65536, CurrentTime);
  }

  void play(input_op::MouseButton click) {
    constexpr unsigned kButtons[] = {Button1, Button3, Button2};
    XTestFakeButtonEvent(x(), kButtons[std::to_underlying(click.button)], click.down, CurrentTime);
  }

  void play(input_op::Wheel wheel) { turn(vertical_, wheel.delta); }
  void play(input_op::HWheel wheel) { turn(horizontal_, wheel.delta); }

  void play(input_op::KeyScan stroke) {
    const auto code = common::x11_key_code(stroke.key);
    if (code) XTestFakeKeyEvent(x(), *code, stroke.down, CurrentTime);
  }

  void play(input_op::KeyUnit stroke) {
    if (stroke.down) text_ += stroke.unit;
  }

  void play(input_op::UnassignedTap) {
    for (const bool down : {true, false}) {
      XTestFakeKeyEvent(x(), common::kUnassignedKeyCode, down, CurrentTime);
    }
  }

  void turn(WheelButtons& wheel, std::int32_t delta) {
    const std::int32_t turned = wheel.part_of_a_notch + delta;
    wheel.part_of_a_notch = turned % input_op::kWheelNotch;
    const unsigned button = turned > 0 ? wheel.positive : wheel.negative;
    for (int notches = std::abs(turned / input_op::kWheelNotch); notches > 0; --notches) {
      for (const bool down : {true, false}) XTestFakeButtonEvent(x(), button, down, CurrentTime);
    }
  }

  void type_text() { typist_.type(to_utf32(to_utf8(std::exchange(text_, {})))); }

  os::X11Display display_;
  Typist typist_{x()};
  std::u16string text_;  // Gathered, so that the layout changes once for all of it.
  WheelButtons vertical_{.positive = 4, .negative = 5};
  WheelButtons horizontal_{.positive = 7, .negative = 6};
};

}  // namespace

// The X server repeats whatever key is held, at the user's own rate.
std::optional<RepeatSettings> keyboard_repeat_settings() { return std::nullopt; }

struct Injector::State {
  Result<> play(std::span<const InputOp> ops) {
    if (!devices) {
      ASSIGN_OR_RETURN(auto display, os::X11Display::open());
      int unused = 0;
      if (!XTestQueryExtension(display.get(), &unused, &unused, &unused, &unused)) {
        return fail("the X server has no XTest extension");
      }
      devices.emplace(std::move(display));
    }
    return devices->play(ops);
  }

  // Where this fails, so does injecting, which is the one to warn.
  Result<std::unique_ptr<ReleaseOnCrash>> release_on_crash = ReleaseOnCrash::start();
  std::optional<XTestDevices> devices;
  bool warned = false;
};

Injector::Injector() : state_(std::make_unique<State>()) {}
Injector::~Injector() = default;

void Injector::send_inputs(std::span<const InputOp> ops) {
  if (ops.empty()) return;
  const Result<> played = state_->play(ops);
  if (!played && !std::exchange(state_->warned, true)) {
    kInputLog.warn("input is not injected: {}", played.error());
  }
}

}  // namespace velmorak::host
