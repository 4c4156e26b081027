#include "relay/trim_rule.h"

#include <gtest/gtest.h>

namespace velmorak::relay {
namespace {

constexpr std::size_t kMiB = 1 << 20;

TEST(TrimRule, TrimsOnceWhatTheClientsHoldHasHalvedByEnoughAndNotUnderSteadyLoad) {
  TrimRule rule;
  // Clients come, stay, and go in two waves.
  for (const std::size_t held : {10 * kMiB, 600 * kMiB, 600 * kMiB, 590 * kMiB, 400 * kMiB}) {
    EXPECT_FALSE(rule.worth_it(held)) << held / kMiB;
  }
  EXPECT_TRUE(rule.worth_it(250 * kMiB));
  EXPECT_FALSE(rule.worth_it(250 * kMiB)) << "nothing new to give back";
  EXPECT_TRUE(rule.worth_it(20 * kMiB));

  // A small relay's halving is not worth a walk over its heap.
  TrimRule small;
  EXPECT_FALSE(small.worth_it(30 * kMiB));
  EXPECT_FALSE(small.worth_it(0));
}

}  // namespace
}  // namespace velmorak::relay
