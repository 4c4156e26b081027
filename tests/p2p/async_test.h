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

// No two stretches of it are alike, so that bytes in the wrong place show.
inline Bytes numbered_bytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i ^ i >> 8 ^ i >> 16);
  return bytes;
}

inline Task<> write_and_finish(SendStream stream, Bytes bytes) {
  const auto written = co_await stream.write_all(bytes);
  EXPECT_TRUE(written);
  stream.finish();
}

}  // namespace velmorak::p2p
