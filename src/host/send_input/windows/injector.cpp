#include "host/send_input/injector.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace velmorak::host {
namespace {

constexpr WORD kUnassignedVirtualKey = 0xE8;

// Expands operations into the records that SendInput takes.
struct InputRecords {
  void operator()(input_op::Move move) {
    mouse({.dx = move.x, .dy = move.y, .dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE});
  }
  void operator()(input_op::MouseButton click) {
    constexpr DWORD kDown[] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_MIDDLEDOWN};
    constexpr DWORD kUp[] = {MOUSEEVENTF_LEFTUP, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_MIDDLEUP};
    mouse({.dwFlags = (click.down ? kDown : kUp)[std::to_underlying(click.button)]});
  }
  void operator()(input_op::Wheel wheel) {
    mouse({.mouseData = static_cast<DWORD>(wheel.delta), .dwFlags = MOUSEEVENTF_WHEEL});
  }
  void operator()(input_op::HWheel wheel) {
    mouse({.mouseData = static_cast<DWORD>(wheel.delta), .dwFlags = MOUSEEVENTF_HWHEEL});
  }
  void operator()(input_op::KeyScan stroke) {
    const ScanKey windows = common::windows_scan_code(stroke.key);
    const DWORD extended = windows.extended ? KEYEVENTF_EXTENDEDKEY : 0;
    key({.wScan = windows.code, .dwFlags = KEYEVENTF_SCANCODE | extended}, stroke.down);
  }
  void operator()(input_op::KeyUnit stroke) {
    key({.wScan = stroke.unit, .dwFlags = KEYEVENTF_UNICODE}, stroke.down);
  }
  void operator()(input_op::UnassignedTap) {
    key({.wVk = kUnassignedVirtualKey}, true);
    key({.wVk = kUnassignedVirtualKey}, false);
  }

  void mouse(MOUSEINPUT input) { records.push_back({.type = INPUT_MOUSE, .mi = input}); }
  void key(KEYBDINPUT input, bool down) {
    if (!down) input.dwFlags |= KEYEVENTF_KEYUP;
    records.push_back({.type = INPUT_KEYBOARD, .ki = input});
  }

  std::vector<INPUT> records;
};

DWORD system_parameter(UINT action, DWORD fallback) {
  DWORD value = 0;
  return SystemParametersInfoW(action, 0, &value, 0) ? value : fallback;
}

}  // namespace

// Windows gives the delay as 0 to 3 for 250 ms to 1 s, and the speed as 0 to 31 for 2.5 to 30 keys
// a second.
std::optional<RepeatSettings> keyboard_repeat_settings() {
  const DWORD delay = std::min<DWORD>(system_parameter(SPI_GETKEYBOARDDELAY, 1), 3);
  const DWORD speed = std::min<DWORD>(system_parameter(SPI_GETKEYBOARDSPEED, 31), 31);
  const double per_second = speed * 27.5 / 31 + 2.5;
  return RepeatSettings{(delay + 1) * 250ms, std::chrono::round<Duration>(1s / per_second)};
}

struct Injector::State {
  bool warned = false;
};

Injector::Injector() : state_(std::make_unique<State>()) {}
Injector::~Injector() = default;

void Injector::send_inputs(std::span<const InputOp> ops) {
  if (ops.empty()) return;
  InputRecords inputs;
  for (const InputOp& op : ops) std::visit(inputs, op);

  // One call, so that the PC's own keyboard and mouse cannot come in between.
  const auto total = static_cast<UINT>(inputs.records.size());
  const UINT sent = SendInput(total, inputs.records.data(), sizeof(INPUT));
  if (sent != total && !std::exchange(state_->warned, true)) {
    kInputLog.warn("SendInput was blocked: an elevated window or the secure desktop has the focus",
                   field("sent", sent), field("total", total));
  }
}

}  // namespace velmorak::host
