#pragma once

#include <gmock/gmock.h>

#include "host/capture/windows/doubles/pc_double.h"
#include "support/log_capture.h"

namespace velmorak::host {

// Whatever else a test shows, it breaches no contract and leaks nothing.
class PcTest : public testing::Test {
 protected:
  void TearDown() override {
    pc_.require_all_released();
    EXPECT_THAT(test::take_breaches(), testing::IsEmpty());
  }

  test::LogCapture log_;
  test::PcDouble pc_;
};

}  // namespace velmorak::host
