#include "viewer/windows/pressed_keys.h"

#include <windows.h>

#include "viewer/held_keys.h"

namespace velmorak::viewer {

std::vector<std::uint16_t> pressed_keys() {
  std::vector<std::uint16_t> usages;
  // The codes up to here are the mouse's buttons.
  for (UINT key = VK_XBUTTON2 + 1; key <= 0xFF; ++key) {
    // These three stand for either side; each side has a code of its own as well.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) continue;
    if (GetAsyncKeyState(static_cast<int>(key)) >= 0) continue;
    const UINT scan_code = MapVirtualKeyW(key, MAPVK_VK_TO_VSC_EX);
    if (scan_code == 0) continue;
    const bool extended = scan_code >> 8 == 0xE0;
    if (const auto usage = vk_to_hid_usage(scan_code & 0xFF, extended, key)) {
      usages.push_back(*usage);
    }
  }
  return usages;
}

}  // namespace velmorak::viewer
