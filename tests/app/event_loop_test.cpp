#include "app/platform/event_loop.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

namespace velmorak::app {
namespace {

TEST(EventLoop, RunsWorkInOrderUntilTheExitAndRefusesItAfterwards) {
  auto loop = EventLoop::create().value();
  const auto proxy = loop->proxy();
  std::vector<int> ran;
  std::jthread poster([&] {
    for (int i = 0; i < 20'000; ++i) proxy.post([&ran, i] { ran.push_back(i); });
    proxy.post([&] {
      proxy.post([&] { loop->exit(3); });
      proxy.post([&] { ran.clear(); });
    });
  });
  EXPECT_EQ(loop->run(std::nullopt), 3);

  std::vector<int> expected(20'000);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(ran, expected);
  loop.reset();
  EXPECT_FALSE(proxy.post([] {}));
}

TEST(EventLoop, TheDeadlineEndsAnIdleLoopAndABusyOneAlike) {
  EXPECT_EQ(EventLoop::create().value()->run(Clock::now() + 20ms), std::nullopt);

  const auto busy = EventLoop::create().value();
  std::function<void()> again = [&] { busy->proxy().post(again); };
  again();
  EXPECT_EQ(busy->run(Clock::now() + 20ms), std::nullopt);
}

}  // namespace
}  // namespace velmorak::app
