/*
 * Checks the table from HID usages to scan codes in two ways. One test goes through all 16-bit
 * usages to find which are mapped and which share a code, and the other compares codes along the
 * keyboard's letter rows and at a few single keys.
 */
#include "common/key_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace velmorak::common {
namespace {

TEST(KeyTable, MapsExactlyTheKnownUsagesAndSharesACodeOnlyOnPurpose) {
  // Ranges of usages, both ends included.
  constexpr std::pair<int, int> kMapped[] = {{0x04, 0x47}, {0x49, 0x65}, {0x67, 0x73},
                                             {0x7F, 0x81}, {0x85, 0x85}, {0x87, 0x8B},
                                             {0x90, 0x91}, {0xE0, 0xE7}};
  std::map<std::pair<int, bool>, int> first_usage;
  std::map<int, int> aliases;
  // The counter is an int because a 16-bit one would wrap after 0xFFFF and the loop would not end.
  for (int usage = 0; usage <= 0xFFFF; ++usage) {
    const auto scan = hid_usage_to_scancode(static_cast<std::uint16_t>(usage));
    const auto covers = [usage](auto range) {
      return usage >= range.first && usage <= range.second;
    };
    ASSERT_EQ(scan.has_value(), std::ranges::any_of(kMapped, covers)) << usage;
    if (!scan) continue;
    // Usages come in rising order, so the map keeps the lowest one for each code, and a later one
    // with the same code and flag is noted as its alias.
    const auto [first, is_new] = first_usage.insert({{scan->code, scan->extended}, usage});
    if (!is_new) aliases[usage] = first->second;
  }
  EXPECT_EQ(aliases, (std::map<int, int>{{0x32, 0x31}, {0xE3, 0xE0}, {0xE7, 0xE4}}));
}

TEST(KeyTable, TheRowsOfTheKeyboardHaveConsecutiveCodes) {
  for (auto [code, row] : {std::pair{0x10, "qwertyuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "zxcvbnm"}}) {
    for (const char letter : std::string_view(row)) {
      // The letter a is usage 0x04, so q is 0x14 and must give 0x10, then w 0x11, and so on.
      EXPECT_EQ(hid_usage_to_scancode(0x04 + letter - 'a')->code, code++) << letter;
    }
  }
  EXPECT_EQ(hid_usage_to_scancode(0x27), (ScanCode{0x0B, false}));
  EXPECT_EQ(hid_usage_to_scancode(0x46), (ScanCode{0x37, true}));
  EXPECT_EQ(hid_usage_to_scancode(0x52), (ScanCode{0x48, true}));
  EXPECT_EQ(hid_usage_to_scancode(0x73), (ScanCode{0x76, false}));
}

}  // namespace
}  // namespace velmorak::common
