#include <gtest/gtest.h>

#include "viewer/play.h"
#include "viewer/stats.h"

namespace velmorak::viewer {
namespace {

TEST(ClockStats, TrustsTheOldestOfTheFastestAmongTheLastTen) {
  ClockStats clock;
  clock.add_sample(2, 0, 1);
  EXPECT_FALSE(clock.clock_offset());
  EXPECT_FALSE(clock.last_rtt());

  clock.add_sample(100, 5000, 301);
  clock.add_sample(1000, 1180, 1400);
  for (int i = 0; i < 8; ++i) clock.add_sample(1000, 1230, 1400);
  EXPECT_EQ(clock.clock_offset(), 4800);

  clock.add_sample(1000, 0, 1900);
  EXPECT_EQ(clock.clock_offset(), -20);
  EXPECT_EQ(clock.last_rtt(), 900U);
}

TEST(RunReport, GivesPercentilesOfThePicturesThatHadALatency) {
  EXPECT_EQ(fmt_run_report(summarize_run_stats({}, 0s, std::nullopt)),
            "latency p50=- p95=- fps=0.0 rtt=- lost=0");

  LatencySamples samples{.lost = 3};
  for (int millis = 15; millis > -5; --millis) samples.push_latency(millis * 1000 + 300);
  samples.push_latency(std::nullopt);
  EXPECT_EQ(fmt_run_report(summarize_run_stats(samples, 2s, 420)),
            "latency p50=5.3ms p95=14.3ms fps=10.5 rtt=0.4ms lost=3");
}

TEST(Playback, CutsAStreamIntoPicturesWithWhatPrecedesThem) {
  const std::vector<std::vector<std::string>> pictures = {
      {"6742", "68ce", "6588"},  // Parameter sets and a key frame.
      {"419a", "4140", "41"},    // Further slices, and one too short to tell.
      {"0605", "419b"},          // Supplemental information opens the next picture.
      {"419c"},
  };
  std::string stream = "ffee";
  std::vector<Bytes> expected;
  for (const auto& units : pictures) {
    expected.emplace_back();
    for (const std::string& unit : units) {
      stream += "000001" + unit;
      append(expected.back(), *from_hex("00000001" + unit));
    }
  }
  EXPECT_EQ(play::access_units(*from_hex(stream)), expected);
  EXPECT_TRUE(play::access_units(*from_hex("6588")).empty());
}

}  // namespace
}  // namespace velmorak::viewer
