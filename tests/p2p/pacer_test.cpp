#include "p2p/quic/pacer.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace velmorak::p2p {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr std::size_t kDatagram = 1100;
constexpr int kKeyFrame = 182;

// A pacer that sends through a bottleneck with a queue of 75 KB, 30 ms from its peer and back.
struct Simulation {
  struct Outcome {
    Duration sending_took{};
    int overflowed = 0;
  };

  // Sends one frame and lets the rest of its `interval` pass.
  Outcome frame(int datagrams, Duration interval) {
    const auto time_for = [&](std::size_t bytes) {
      return duration_cast<Duration>(Seconds(bytes * 8 / (megabits * 1e6)));
    };
    Outcome outcome;
    for (const Instant start = now; datagrams > 0 || now < start + interval; now += 100us) {
      for (; !acknowledgements.empty() && acknowledgements.begin()->first <= now;
           acknowledgements.erase(acknowledgements.begin())) {
        pacer.on_acknowledged(acknowledgements.begin()->second, now);
      }
      pacer.adjust(now, std::max(busy_until, now) - now);
      while (datagrams > 0 && pacer.ready_at() <= now) {
        const std::uint64_t id = pacer.next_id();
        pacer.on_sent(kDatagram, --datagrams > 0, now);
        outcome.sending_took = now - start;
        if (busy_until > now + time_for(75'000)) {
          ++outcome.overflowed;
        } else if (!std::bernoulli_distribution(loss)(random)) {
          busy_until = std::max(busy_until, now) + time_for(kDatagram);
          acknowledgements.emplace(busy_until + 30ms, id);
        }
      }
    }
    return outcome;
  }

  // Of 15 Mbit/s. Returns the longest that a frame took to send.
  Duration video(Duration length) {
    Duration longest{};
    for (const Instant end = now + length; now < end;) {
      longest = std::max(longest, frame(29, 16ms).sending_took);
    }
    return longest;
  }

  double megabits;
  double loss = 0;
  Pacer pacer{};
  Instant now{1h};
  Instant busy_until{};
  std::multimap<Instant, std::uint64_t> acknowledgements{};
  std::mt19937 random{};
};

TEST(Pacer, KeyFramesAfterQuietSoonFitThePathAndUseAllOfIt) {
  for (const double megabits : {2, 5, 20, 100, 300}) {
    SCOPED_TRACE(megabits);
    Simulation path{megabits};
    for (int i = 0; i < 10; ++i) path.frame(kKeyFrame, 2s);
    const auto outcome = path.frame(kKeyFrame, 2s);
    EXPECT_EQ(outcome.overflowed, 0);
    EXPECT_LT(outcome.sending_took, Seconds(kKeyFrame * kDatagram * 8 / (megabits * 1e6)) * 1.1);
  }
}

TEST(Pacer, RandomLossDoesNotHoldAVideoUp) {
  Simulation path{.megabits = 100, .loss = 0.01};
  EXPECT_LT(path.video(60s), 8ms);
}

TEST(Pacer, ItSendsTwiceForAsLongAsLossIsRandom) {
  Simulation path{.megabits = 100, .loss = 0.01};
  path.video(1s);
  EXPECT_TRUE(path.pacer.sends_twice());
  path.loss = 0;
  path.video(1s);
  EXPECT_FALSE(path.pacer.sends_twice());

  // A queue that overflows would only be filled sooner.
  path.megabits = 10;
  for (int i = 0; i < 100; ++i) {
    path.video(50ms);
    ASSERT_FALSE(path.pacer.sends_twice());
  }
}

// Sends 32 datagrams, of which the peer acknowledges all but the first `lost`, while the round trip
// shows a queue of `queue`.
void send_sample(Pacer& pacer, Instant& now, unsigned lost, Duration queue) {
  constexpr unsigned kSample = 32;
  for (unsigned i = 0; i < kSample; ++i) {
    const std::uint64_t id = pacer.next_id();
    pacer.on_sent(kDatagram, i + 1 < kSample, now);
    now += 500us;
    if (i >= lost) pacer.on_acknowledged(id, now);
  }
  pacer.adjust(now, queue);
}

// Were only the losses behind a queue left out, each key frame's queue would count towards ending
// the sending twice, just while the key frame needs it.
TEST(Pacer, AQueueNeitherStartsNorEndsTheSendingTwice) {
  Pacer pacer;
  Instant now{1h};
  for (int i = 0; i < 64; ++i) send_sample(pacer, now, i % 4 == 0, 30ms);
  ASSERT_FALSE(pacer.sends_twice());

  for (int i = 0; i < 3; ++i) {
    send_sample(pacer, now, 1, 0ms);
    send_sample(pacer, now, 0, 0ms);
  }
  ASSERT_TRUE(pacer.sends_twice());
  for (int i = 0; i < 64; ++i) send_sample(pacer, now, i % 4 == 0, 30ms);
  EXPECT_TRUE(pacer.sends_twice());

  for (int i = 0; i < 33; ++i) send_sample(pacer, now, 0, 0ms);
  EXPECT_FALSE(pacer.sends_twice());
}

TEST(Pacer, ItSlowsToAPathThatNarrowsAndRecoversWithIt) {
  Simulation path{100};
  path.video(1s);
  path.megabits = 4;
  path.video(2s);
  EXPECT_LT(path.pacer.rate() * 8, 5e6);

  path.megabits = 100;
  path.video(3s);
  EXPECT_LT(path.video(1s), 8ms);
}

TEST(Pacer, AnOutageIsNotTakenForCongestion) {
  Simulation path{.megabits = 100, .loss = 1};
  path.frame(320, 1s);
  path.loss = 0;
  EXPECT_LT(path.video(1s), 8ms);
}

}  // namespace
}  // namespace velmorak::p2p
