#include "host/send_input/input_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "host/send_input/keys.h"
#include "support/log_capture.h"

namespace velmorak::host {
namespace {

using proto::Button, proto::PenPhase, proto::PointerButton, proto::PointerMove, proto::Scroll,
    proto::Text;

constexpr InputQueue::Limits kSmall{.requests = 3, .text_bytes = 10};
constexpr char kDropping[] = "input comes faster than the PC takes it, dropping some";
constexpr Instant kStart{1h};

InputRequest inject(proto::Message message) { return Inject{std::move(message), true}; }

// Input that never merges with the like of it, since each starts a gesture.
const proto::Message kScroll = Scroll{{.phase = proto::ScrollPhase::Began}};

proto::Message pen(PenPhase phase, float x = 0) { return proto::Pen{{.x = x, .phase = phase}}; }

// What waits, in the order it comes out: "Key Text ReleaseAll Heartbeat Stop".
std::string drain(InputQueue& queue) {
  std::string taken;
  while (const auto request = queue.take(Instant{})) {
    if (!taken.empty()) taken += ' ';
    const auto* injected = std::get_if<Inject>(&*request);
    taken += injected                                       ? proto::type_name(injected->message)
             : std::holds_alternative<ReleaseAll>(*request) ? "ReleaseAll"
             : std::holds_alternative<Heartbeat>(*request)  ? "Heartbeat"
                                                            : "Stop";
    if (std::holds_alternative<Stop>(*request)) break;
  }
  return taken;
}

// The input that waits, as it comes out.
std::vector<proto::Message> drain_input(InputQueue& queue) {
  std::vector<proto::Message> taken;
  while (const auto request = queue.take(Instant{})) {
    if (const auto* injected = std::get_if<Inject>(&*request)) taken.push_back(injected->message);
  }
  return taken;
}

void push_all(InputQueue& queue, const std::vector<proto::Message>& messages, Instant at = kStart) {
  for (const proto::Message& message : messages) queue.push(inject(message), at);
}

// Fills a queue of `kSmall` limits with input that cannot merge, and one more.
void fill(InputQueue& queue, Instant at = kStart) {
  push_all(queue, {kScroll, kScroll, kScroll, kScroll}, at);
}

TEST(InputQueue, LettingGoAndStoppingOvertakeTheInputThatWaitsAndThrowItAway) {
  InputQueue queue;
  for (const auto& request :
       {inject(down(kA)), inject(proto::Text{"abc"}), InputRequest(ReleaseAll{}), inject(up(kA)),
        InputRequest(Heartbeat{}), InputRequest(ReleaseAll{})}) {
    queue.push(request, kStart);
  }
  EXPECT_EQ(drain(queue), "ReleaseAll");

  queue.push(Heartbeat{}, kStart);
  queue.push(Heartbeat{}, kStart);  // Says nothing that the first does not.
  queue.push(inject(down(kA)), kStart);
  EXPECT_EQ(drain(queue), "Heartbeat Key");

  queue.push(inject(down(kA)), kStart);
  queue.push(Stop{}, kStart);
  queue.push(ReleaseAll{}, kStart);
  queue.push(inject(up(kA)), kStart);
  EXPECT_EQ(drain(queue), "Stop");
  EXPECT_EQ(drain(queue), "Stop");
}

TEST(InputQueue, DropsInputBeyondItsBoundsWithOneWarningABurst) {
  const test::LogCapture log;
  InputQueue queue(kSmall);
  for (int i = 0; i < 5; ++i) queue.push(inject(kScroll), kStart);
  EXPECT_EQ(drain(queue), "Scroll Scroll Scroll");
  EXPECT_EQ(log.count(kDropping), 1);

  push_all(queue, {Text{"0123456"}, Text{"0123"}, Text{"012"}, Text{"01234567890"}, proto::Key{}});
  EXPECT_EQ(drain(queue), "Text Text Key");
  EXPECT_EQ(log.count(kDropping), 2);

  // Taking makes room: what comes then is not lost.
  queue.push(inject(Text{"0123456789"}), kStart);
  EXPECT_EQ(drain(queue), "Text");
  EXPECT_EQ(log.count(kDropping), 2);
}

TEST(InputQueue, BurstOfMovesLandsAtItsEndAheadOfWhatFollowsIt) {
  InputQueue queue({.requests = 4, .text_bytes = 10});
  queue.push(inject(PointerMove{0.1F, 0}), kStart);
  ASSERT_TRUE(queue.take(Instant{}));  // The thread keeps up, so nothing is merged.
  std::vector<proto::Message> drag = {PointerButton{Button::Left, true}, PointerMove{0.2F, 0}};
  for (int i = 0; i < 300; ++i) drag.push_back(PointerMove{0.3F, float(i)});
  drag.insert(drag.end(), {PointerButton{Button::Left, false}, pen(PenPhase::Hover, 0.4F),
                           pen(PenPhase::Moved, 0.5F), PointerMove{0.6F, 0}});
  push_all(queue, drag);
  EXPECT_EQ(drain_input(queue), (std::vector<proto::Message>{
                                    PointerButton{Button::Left, true}, PointerMove{0.3F, 299},
                                    PointerButton{Button::Left, false}, PointerMove{0.6F, 0}}));

  // Moves with other input between them keep their places, and are bounded with it.
  push_all(queue, {PointerMove{}, Text{"a"}, PointerMove{}, Text{"b"}, PointerMove{}, Text{"c"}});
  EXPECT_EQ(drain(queue), "PointerMove Text PointerMove Text");
}

// The input that waits, as it comes out, with how many scrolls each stands for.
std::vector<std::pair<proto::Message, std::uint32_t>> drain_added_up(InputQueue& queue) {
  std::vector<std::pair<proto::Message, std::uint32_t>> taken;
  while (const auto request = queue.take(Instant{})) {
    if (const auto* injected = std::get_if<Inject>(&*request)) {
      taken.emplace_back(injected->message, injected->scrolls);
    }
  }
  return taken;
}

TEST(InputQueue, AddsUpAScrollToOneOfTheSamePhasesThatWaitsLast) {
  using enum proto::ScrollPhase;
  using Momentum = proto::MomentumPhase;
  const auto scroll = [](float dx, float dy, proto::ScrollPhase phase = Changed,
                         Momentum momentum = Momentum::None) -> proto::Message {
    return Scroll{{dx, dy, phase, momentum}};
  };
  InputQueue queue;
  push_all(queue,
           {// A start sets the remainders to zero, so it cannot join the scrolling before it.
            scroll(0, 1, Began), scroll(0, 2, Began), scroll(1, 3), scroll(2, 4),
            scroll(0, 1, Changed, Momentum::Began), scroll(0, 1, Changed, Momentum::Began),
            down(kA), scroll(0, 1),
            // Each turns the wheel ten notches at most, and the sum no more.
            scroll(0, 3e38F), scroll(0, 3e38F), scroll(0, 0, Ended), scroll(0, 0, Ended),
            // One that turns nothing turns nothing still.
            scroll(INFINITY, 1), scroll(INFINITY, 1), scroll(0, 1)});
  EXPECT_THAT(
      drain_added_up(queue),
      testing::ElementsAre(
          testing::Pair(scroll(0, 1, Began), 1), testing::Pair(scroll(0, 2, Began), 1),
          testing::Pair(scroll(3, 7), 2), testing::Pair(scroll(0, 2, Changed, Momentum::Began), 2),
          testing::Pair(down(kA), 1), testing::Pair(scroll(0, 1201), 3),
          testing::Pair(scroll(0, 0, Ended), 2), testing::Pair(scroll(INFINITY, 1), 1),
          testing::Pair(scroll(INFINITY, 1), 1), testing::Pair(scroll(0, 1), 1)));
}

TEST(InputQueue, KeepsAClickAndAKeyBehindAThousandScrolls) {
  InputQueue queue;
  for (int i = 0; i < 1000; ++i) queue.push(inject(Scroll{{0, 1}}), kStart);
  const std::vector<proto::Message> behind = {
      down(kShift), down(kA, proto::Modifiers::kShift), up(kA),
      up(kShift),   PointerButton{Button::Left, true},  PointerButton{Button::Left, false}};
  push_all(queue, behind);
  // A request adds up a hundred at most, lest one take long to inject.
  std::vector<std::pair<proto::Message, std::uint32_t>> expected(10, {Scroll{{0, 100}}, 100});
  for (const proto::Message& message : behind) expected.emplace_back(message, 1);
  EXPECT_EQ(drain_added_up(queue), expected);
}

TEST(InputQueue, AWheelTurnedWhileThePointerMovesCostsAFewRequestsAndLandsWhereItEnds) {
  const std::vector<proto::Message> behind = {down(kA), up(kA), PointerButton{Button::Left, true},
                                              PointerButton{Button::Left, false}};
  for (const bool pen_hovers : {false, true}) {
    SCOPED_TRACE(pen_hovers ? "a pen hovers" : "the pointer moves");
    const auto move = [&](int i) -> proto::Message {
      if (pen_hovers) return pen(PenPhase::Hover, float(i));
      return PointerMove{0.5F, float(i)};
    };
    InputQueue queue;
    for (int i = 0; i < 1000; ++i) push_all(queue, {move(i), Scroll{{0, 1}}});
    push_all(queue, behind);

    const auto taken = drain_added_up(queue);
    // Each hundred scrolls a request, and at most one move beside each.
    ASSERT_LE(taken.size(), 20 + behind.size());
    std::uint32_t scrolls = 0;
    std::optional<proto::Message> last_move;
    for (const auto& [message, count] : taken) {
      if (std::holds_alternative<Scroll>(message)) scrolls += count;
    }
    for (auto at = taken.rbegin(); at != taken.rend() && !last_move; ++at) {
      if (std::holds_alternative<Scroll>(at->first)) continue;
      if (std::ranges::find(behind, at->first) == behind.end()) last_move = at->first;
    }
    EXPECT_EQ(scrolls, 1000U);
    EXPECT_EQ(last_move, move(999));
    std::vector<proto::Message> tail;
    for (auto at = taken.end() - static_cast<std::ptrdiff_t>(behind.size()); at != taken.end();
         ++at) {
      tail.push_back(at->first);
    }
    EXPECT_EQ(tail, behind);
  }
}

TEST(InputQueue, NeverDropsTheReleaseOfWhatItsInputHolds) {
  const struct {
    proto::Message press;
    proto::Message release;
  } kCases[] = {
      {down(kA, proto::Modifiers::kShift), up(kA)},
      {down(kShift), up(kShift)},
      {PointerButton{Button::Right, true}, PointerButton{Button::Right, false}},
      {pen(PenPhase::Began), pen(PenPhase::Ended)},
      {pen(PenPhase::Began), PointerButton{Button::Left, false}},
      {PointerButton{Button::Left, true}, pen(PenPhase::Ended)},
  };
  for (const auto& [press, release] : kCases) {
    SCOPED_TRACE(describe(press));
    InputQueue queue(kSmall);
    // Whether its press still waits or has been taken.
    queue.push(inject(press), kStart);
    fill(queue);
    queue.push(inject(release), kStart);
    EXPECT_EQ(drain_input(queue), (std::vector<proto::Message>{press, kScroll, kScroll, release}));

    queue.push(inject(press), kStart);
    ASSERT_TRUE(queue.take(Instant{}));
    fill(queue);
    push_all(queue, {release, release, press});
    EXPECT_EQ(drain_input(queue),
              (std::vector<proto::Message>{kScroll, kScroll, kScroll, release}));
  }
}

TEST(InputQueue, TextInFrontOfAReleaseHoldsItUpButDoesNotDropIt) {
  InputQueue queue(kSmall);
  push_all(queue, {down(kA), Text{"01234"}, Text{"56789"}, Text{"0"}, up(kA), Text{"0"}});
  EXPECT_EQ(drain(queue), "Key Text Text Key");
}

TEST(InputQueue, StaysBoundedAgainstReleasesOfWhatNothingHolds) {
  InputQueue queue(kSmall);
  // A press that was dropped holds nothing, nor one released since, nor one let go by the host.
  push_all(queue, {down(kA), up(kA), down(kB)});
  queue.push(ReleaseAll{}, kStart);
  EXPECT_EQ(drain(queue), "ReleaseAll");
  fill(queue);
  push_all(queue, {PointerButton{Button::Middle, true}, up(kA), up(kB),
                   PointerButton{Button::Middle, false}, pen(PenPhase::Ended)});
  EXPECT_EQ(drain(queue), "Scroll Scroll Scroll");
}

TEST(InputQueue, HoldsAtMostItsLimitAndOneReleaseForEachKeyAndButton) {
  InputQueue queue;
  // Its worst: every key and button held, the queue full, then every release, twice.
  constexpr std::uint16_t kUsages = 0x400;  // Well beyond the key table.
  for (std::uint16_t usage = 0; usage < kUsages; ++usage) {
    queue.push(inject(down(usage)), kStart);
    (void)queue.take(Instant{});
  }
  for (const Button button : {Button::Left, Button::Right, Button::Middle}) {
    queue.push(inject(PointerButton{button, true}), kStart);
    (void)queue.take(Instant{});
  }
  for (int i = 0; i < 1000; ++i) queue.push(inject(kScroll), kStart);
  for (int round = 0; round < 2; ++round) {
    for (std::uint16_t usage = 0; usage < kUsages; ++usage) {
      queue.push(inject(up(usage)), kStart);
    }
    for (const Button button : {Button::Left, Button::Right, Button::Middle}) {
      queue.push(inject(PointerButton{button, false}), kStart);
    }
    queue.push(inject(pen(PenPhase::Ended)), kStart);
  }
  EXPECT_EQ(drain_input(queue).size(), 388);
}

TEST(InputQueue, SilenceThrowsAwayWhatCameBeforeItButNotWhatCameSince) {
  InputQueue queue(kSmall);
  queue.push(inject(down(kA)), kStart);
  queue.push(Heartbeat{}, kStart + 1s);  // While input waits, it is not queued, but still heard.
  EXPECT_EQ(queue.heard_at(), kStart + 1s);
  fill(queue, kStart + 2s);
  queue.push(inject(kScroll), kStart + 3s);  // Dropped, but still word from the viewer.
  EXPECT_EQ(queue.heard_at(), kStart + 3s);

  queue.push(inject(up(kA)), kStart + 4s);
  queue.throw_away_until(kStart + 3s);
  EXPECT_EQ(drain(queue), "Key");

  // Once all is thrown away, so is what it held: a later release of it may be dropped.
  push_all(queue, {down(kA), kScroll}, kStart + 5s);
  queue.throw_away_until(kStart + 5s);
  fill(queue, kStart + 5s);
  queue.push(inject(up(kA)), kStart + 6s);
  EXPECT_EQ(drain(queue), "Scroll Scroll Scroll");
}

TEST(InputQueue, WakesTheThreadThatWaits) {
  InputQueue queue;
  std::jthread pusher([&] { queue.push(inject(proto::Key{}), kStart); });
  const auto request = queue.take(std::nullopt);
  ASSERT_TRUE(request);
  EXPECT_TRUE(std::holds_alternative<Inject>(*request));
}

}  // namespace
}  // namespace velmorak::host
