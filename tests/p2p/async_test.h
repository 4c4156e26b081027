#pragma once

#include <gtest/gtest.h>

#include "base/race.h"
#include "p2p/connection.h"
#include "support/wait.h"

// A test whose body is a task on a runtime of its own, and which fails rather than hangs.
#define ASYNC_TEST(suite, name)                                                                 \
  Task<> suite##_##name();                                                                      \
  TEST(suite, name) {                                                                           \
    EXPECT_TRUE(Runtime().block_on(timeout(test::kPatience, suite##_##name()))) << "timed out"; \
  }                                                                                             \
  Task<> suite##_##name()

namespace velmorak::p2p {

using Kind = ConnectionError::Kind;

template <class T>
std::optional<Kind> kind_of(const ConnectionResult<T>& result) {
  if (result) return std::nullopt;
  return result.error().kind;
}

}  // namespace velmorak::p2p
