#include "relay/turns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmorak::relay {
namespace {

using p2p::relay::TurnTaker;

// Counts the turns of the event loop, so that steps can tell whether they came within one.
struct Loop {
  Task<> count() {
    for (;; co_await yield()) ++turns;
  }

  std::uint64_t turns = 0;
};

struct Step {
  std::string name;
  std::uint64_t loop_turn;

  bool operator==(const Step&) const = default;
};

Task<> wait_for(const std::vector<Step>& steps, std::size_t count) {
  while (steps.size() < count) co_await yield();
}

Task<> take_turns_while_some_give_up(std::vector<Step>& steps, Loop& loop) {
  const IpAddress flood = IpAddress::v4({192, 0, 2, 1});
  Turns turns;
  std::optional<Turns::Turn> held(co_await turns.take(IpAddress::v4({192, 0, 2, 9})));
  std::map<std::string, std::unique_ptr<TurnTaker>> takers;
  const auto wait = [&](const std::string& name, const IpAddress& from) {
    TurnTaker& taker = *takers.emplace(name, turns.taker(from)).first->second;
    taker.wait([&, name] { steps.push_back({name, loop.turns}); });
  };
  wait("a1", flood);
  wait("a2", flood);
  wait("a3", flood);
  wait("b1", IpAddress::v4({192, 0, 2, 2}));
  wait("c1", IpAddress::v4({198, 51, 100, 1}));
  takers["a2"]->cancel();
  // The turn goes to a1, which leaves before its step could run.
  held.reset();
  takers.erase("a1");
  co_await wait_for(steps, 3);

  // Once nobody waits, the turn is free, and a step runs at once.
  for (int n = 0; n < 3; ++n) co_await yield();
  wait("d1", flood);
  EXPECT_EQ(steps.size(), 4);
}

TEST(Turns, TakersStepInTurnsOfTheirNetworksNeverTwoInOneTurnOfTheLoopAndNotOnceGone) {
  Runtime runtime;
  Loop loop;
  std::vector<Step> steps;
  Job counting = runtime.call([&] { return spawn(loop.count()); });
  runtime.block_on(take_turns_while_some_give_up(steps, loop));
  runtime.call([&] { counting.cancel(); });

  std::vector<std::string> names;
  for (const Step& step : steps) names.push_back(step.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b1", "c1", "a3", "d1"}));
  for (std::size_t n = 1; n + 1 < steps.size(); ++n) {
    EXPECT_LT(steps[n - 1].loop_turn, steps[n].loop_turn) << steps[n].name;
  }
}

}  // namespace
}  // namespace velmorak::relay
