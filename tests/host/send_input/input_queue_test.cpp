#include "host/send_input/input_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/send_input/keys.h"
#include "support/log_capture.h"

namespace velmorak::host {
namespace {

constexpr InputQueue::Limits kSmall{.requests = 3, .text_bytes = 10};
constexpr char kDropping[] = "input comes faster than the PC takes it, dropping some";

InputRequest inject(proto::Message message) { return Inject{std::move(message), true}; }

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

TEST(InputQueue, LettingGoAndStoppingOvertakeTheInputThatWaitsAndThrowItAway) {
  InputQueue queue;
  for (const auto& request :
       {inject(down(kA)), inject(proto::Text{"abc"}), InputRequest(ReleaseAll{}), inject(up(kA)),
        InputRequest(Heartbeat{}), InputRequest(ReleaseAll{})}) {
    queue.push(request);
  }
  EXPECT_EQ(drain(queue), "ReleaseAll");

  queue.push(Heartbeat{});
  queue.push(Heartbeat{});  // Says nothing that the first does not.
  queue.push(inject(down(kA)));
  EXPECT_EQ(drain(queue), "Heartbeat Key");

  queue.push(inject(down(kA)));
  queue.push(Stop{});
  queue.push(ReleaseAll{});
  queue.push(inject(up(kA)));
  EXPECT_EQ(drain(queue), "Stop");
  EXPECT_EQ(drain(queue), "Stop");
}

TEST(InputQueue, DropsInputBeyondItsBoundsWithOneWarningABurst) {
  const test::LogCapture log;
  InputQueue queue(kSmall);
  for (int i = 0; i < 5; ++i) queue.push(inject(proto::PointerMove{}));
  EXPECT_EQ(drain(queue), "PointerMove PointerMove PointerMove");
  EXPECT_EQ(log.count(kDropping), 1);

  queue.push(inject(proto::Text{"0123456"}));
  queue.push(inject(proto::Text{"0123"}));
  queue.push(inject(proto::Text{"012"}));
  queue.push(inject(proto::Text{"01234567890"}));
  queue.push(inject(proto::Key{}));
  EXPECT_EQ(drain(queue), "Text Text Key");
  EXPECT_EQ(log.count(kDropping), 2);

  // Taking makes room: what comes then is not lost.
  queue.push(inject(proto::Text{"0123456789"}));
  EXPECT_EQ(drain(queue), "Text");
  EXPECT_EQ(log.count(kDropping), 2);
}

TEST(InputQueue, WakesTheThreadThatWaits) {
  InputQueue queue;
  std::jthread pusher([&] { queue.push(inject(proto::Key{})); });
  const auto request = queue.take(std::nullopt);
  ASSERT_TRUE(request);
  EXPECT_TRUE(std::holds_alternative<Inject>(*request));
}

}  // namespace
}  // namespace velmorak::host
