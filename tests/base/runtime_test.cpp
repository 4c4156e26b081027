/*
 * Runs coroutine tasks on real runtimes and checks when they start, stop and let go of what they
 * hold. A shared pointer passed into a task shows through its use count whether the task's frame
 * still exists. The later tests build on this with races, time-outs and channels, some of them
 * across threads.
 */
#include "base/runtime.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "base/channel.h"
#include "base/race.h"

namespace velmorak {
namespace {

// Stands for whatever a task holds: it is gone exactly when the task's frame is.
using Held = std::shared_ptr<int>;

// Parameters of a coroutine live in its frame, so even the unnamed Held is kept until the frame is
// destroyed. The signal goes out before the sleep, to tell a test that the body has begun.
Task<> hold_forever(Held, OneShotSender<bool> started = {}) {
  started.send(true);
  co_await sleep_for(24h);
}

Task<int> at_once(int value) { co_return value; }

template <class Body>
void on_runtime(Body body) {
  Runtime().block_on(body());
}

TEST(Runtime, DestroyingAJobReleasesWhatItsTaskHoldsBeforeItReturns) {
  Runtime runtime;
  const Held held = std::make_shared<int>();
  auto [started, has_started] = oneshot<bool>();
  {
    const Job waiting = runtime.spawn(hold_forever(held, std::move(started)));
    // Without this wait the job might be destroyed before its task ran, and the case of a task
    // caught while waiting would go untested.
    has_started.receive_blocking();
    runtime.call([&] { const Job never_started = spawn(hold_forever(held)); });
    // One count is the test's own and one the sleeping task's; the copy for the task that never
    // started is already gone.
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_EQ(held.use_count(), 1);
}

TEST(Runtime, StoppingCancelsDetachedTasksAndAJobMayOutliveIt) {
  const Held held = std::make_shared<int>();
  // Declared outside the block so that it is destroyed after the runtime.
  Job survivor;
  {
    Runtime runtime;
    runtime.spawn(hold_forever(held)).detach();
    survivor = runtime.spawn(hold_forever(held));
  }
  EXPECT_EQ(held.use_count(), 1);
}

TEST(Runtime, ATaskThatCancelsItselfRunsOnToItsNextWait) {
  on_runtime([]() -> Task<> {
    auto [steps, taken] = channel<int>();
    Job job;
    // The job exists before the spawn because the task takes a reference to it. The task gets what
    // it needs as parameters, since the lambda itself is gone at the end of this statement while
    // the frame lives on.
    job = spawn([](Job& own, Sender<int> step) -> Task<> {
      own.cancel();
      step.try_send(1);
      // The cancellation takes effect here, so 2 is not sent. The frame takes the sender with it,
      // which ends the second receive with nothing.
      co_await yield();
      step.try_send(2);
    }(job, std::move(steps)));
    const auto first = co_await taken.receive();
    const auto second = co_await taken.receive();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, std::nullopt);
  });
}

TEST(Runtime, GoesOnAfterAnOperationRanOutOfMemory) {
  Runtime runtime;
  runtime.post([] { throw std::bad_alloc(); });
  EXPECT_EQ(runtime.call([] { return 7; }), 7);
}

TEST(Runtime, TasksThatNeverWaitUseNoStack) {
  on_runtime([]() -> Task<> {
    int sum = 0;
    // If each finished task resumed its caller one stack frame deeper, this many would overflow
    // the stack.
    for (int i = 0; i < 200'000; ++i) sum += co_await at_once(1);
    EXPECT_EQ(sum, 200'000);
  });
}

TEST(Race, TheLoserIsCancelledAndKeepsItsItem) {
  on_runtime([]() -> Task<> {
    auto [to_left, left] = channel<int>();
    auto [to_right, right] = channel<int>();
    // Both are woken before either runs.
    const Job sender = spawn([](Sender<int> first, Sender<int> second) -> Task<> {
      // The right channel is filled first, so its receive wins although it is the second argument.
      first.try_send(2);
      second.try_send(1);
      co_return;
    }(to_right, to_left));
    const Held held = std::make_shared<int>();
    const auto winner = co_await race(left.receive(), right.receive(), hold_forever(held));
    EXPECT_EQ(winner.index(), 1U);
    // The losers' frames are gone by the time race returns.
    EXPECT_EQ(held.use_count(), 1);
    co_await yield();
    // The left receive had been woken for this item too, yet the item is still in the channel.
    EXPECT_EQ(left.try_receive(), 1);
  });
}

TEST(Race, ATimeOutYieldsNothingButNeverBeatsAResultThatIsReady) {
  on_runtime([]() -> Task<> {
    const auto late = co_await timeout(1ms, never<int>());
    // The time is up at once, but the task has its result ready, and that wins.
    const auto ready = co_await timeout(0s, at_once(7));
    EXPECT_EQ(late, std::nullopt);
    EXPECT_EQ(ready, 7);
  });
}

TEST(Channel, ABoundedOneCarriesEverythingInOrderBetweenThreads) {
  constexpr int kCount = 2000;
  // Room for three items makes the producer wait again and again for the consumer.
  auto [sender, receiver] = channel<int>(3);
  Runtime producer;
  const Job job = producer.spawn([](Sender<int> to) -> Task<> {
    for (int i = 0; i < kCount; ++i) co_await to.send(i);
  }(std::move(sender)));
  Runtime consumer;
  for (int i = 0; i < kCount; ++i) {
    // Odd items are taken by blocking this thread and even ones by awaiting on a runtime, so both
    // ways must share one order.
    ASSERT_EQ(i % 2 ? receiver.receive_blocking() : consumer.block_on(receiver.receive()), i);
  }
  EXPECT_EQ(receiver.receive_blocking(), std::nullopt);
}

TEST(Channel, EachEndLearnsThatTheOtherIsGone) {
  auto [sender, receiver] = channel<int>(1);
  EXPECT_EQ(receiver.receive_blocking_until(Clock::now()).error(), ReceiveError::Empty);
  EXPECT_TRUE(sender.try_send(1));
  EXPECT_FALSE(sender.try_send(2));
  // The channel is full, so the send below can end only because this thread drops the receiver.
  const std::jthread leaving([](Receiver<int>) {}, std::move(receiver));
  EXPECT_FALSE(Runtime().block_on(sender.send(3)));
  EXPECT_TRUE(sender.is_closed());

  auto [answer, question] = oneshot<int>();
  answer = {};
  EXPECT_EQ(question.try_receive().error(), ReceiveError::Closed);
}

}  // namespace
}  // namespace velmorak
