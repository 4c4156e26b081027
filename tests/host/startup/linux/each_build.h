#pragma once

#include <gtest/gtest.h>

#include "support/host_pc.h"

namespace velmorak::host {

// For tests that hold for the Linux program and for the Windows program under Wine.
class EachBuild : public testing::TestWithParam<test::Build> {
 protected:
  void SetUp() override {
    if (GetParam() == test::Build::Linux) return;
    SKIP_WITHOUT_WINDOWS_PROGRAM("velmorak-host");
  }
};

#define RUN_FOR_EACH_BUILD(Suite)                                              \
  INSTANTIATE_TEST_SUITE_P(Linux, Suite, testing::Values(test::Build::Linux)); \
  INSTANTIATE_TEST_SUITE_P(Wine, Suite, testing::Values(test::Build::Windows))

}  // namespace velmorak::host
