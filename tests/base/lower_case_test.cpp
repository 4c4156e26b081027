/*
 * Compares lower-cased text with literals, among them İ, which grows to two code points, and Σ,
 * whose form depends on its place in a word.
 */
#include "base/lower_case.h"

#include <gtest/gtest.h>

namespace velmorak {
namespace {

TEST(LowerCase, FollowsUnicodeBeyondAscii) {
  EXPECT_EQ(lower_case("Ana's PC [ÀÞ×ĀāŸ] ЖЁ ẞ 𐐀 電脳"), "ana's pc [àþ×āāÿ] жё ß 𐐨 電脳");
  EXPECT_EQ(lower_case("İ"), "i\u0307");
  EXPECT_EQ(lower_case("ΣΟΦΟΣ Σ ΑΣ'Α"), "σοφος σ ασ'α");
}

}  // namespace
}  // namespace velmorak
