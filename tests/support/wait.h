#pragma once

#include <chrono>
#include <thread>

namespace velmorak::test {

// Long enough for a loaded machine under a sanitizer. Only a failing test waits it out.
inline constexpr std::chrono::seconds kPatience{30};

// Polls until the condition holds; false when it never did.
template <typename Condition>
[[nodiscard]] bool wait_until(Condition condition, std::chrono::milliseconds limit = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds{5});
  }
  return true;
}

}  // namespace velmorak::test
