#include "viewer/windows/pressed_keys.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace velmorak::viewer {
namespace {

TEST(PressedKeys, AreThoseThatWindowsReportsDownEachWithItsSide) {
  const auto set = [](DWORD flags) {
    keybd_event('A', 0x1E, flags, 0);
    keybd_event(VK_RCONTROL, 0x1D, flags | KEYEVENTF_EXTENDEDKEY, 0);
  };
  set(0);
  EXPECT_EQ(pressed_keys(), (std::vector<std::uint16_t>{4, 228}));
  set(KEYEVENTF_KEYUP);
  EXPECT_TRUE(pressed_keys().empty());
}

}  // namespace
}  // namespace velmorak::viewer
