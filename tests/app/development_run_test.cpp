#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/run_statistics.h"
#include "support/log_capture.h"

namespace velmorak::app {
namespace {

using testing::HasSubstr;
using Arguments = std::vector<std::string>;
using enum ProbeOutcome::Kind;

TEST(CommandLine, TheLastValueWinsAndAValueMayLookLikeAnOption) {
  const Arguments arguments{"--lang",    "en", "--fixture",  "session", "--play", "--verbose",
                            "--seconds", "+7", "--navigate", "20",      "--lang", "es"};
  const auto options = parse_command_line(arguments);
  EXPECT_EQ(options, (CommandLine{.fixture = FixtureKind::Session,
                                  .play = "--verbose",
                                  .navigate = 20,
                                  .seconds = 7,
                                  .lang = "es"}));
  EXPECT_THAT(page_address(*options), testing::EndsWith("&fixture=session&navigate=20&lang=es"));
  EXPECT_EQ(page_address({}), "velmorak://localhost/index.html?version=0.1.4");
}

TEST(CommandLine, ALinkThatIsNoPairingLinkIsForgotten) {
  EXPECT_EQ(parse_command_line(Arguments{"fenwiq://open"}), CommandLine{});
  EXPECT_EQ(parse_command_line(Arguments{"fenwiq://open", "velmorak://pair?x"}),
            CommandLine{.link = "velmorak://pair?x"});
}

TEST(CommandLine, RefusesWhatItCannotRead) {
  const std::vector<Arguments> cases{
      {"--version", "--verbose"},
      {"--lang", "EN"},
      {"--fixture", "other"},
      {"--seconds"},
      {"--seconds", ""},
      {"--seconds", "+"},
      {"--seconds", "-1"},
      {"--seconds", "++1"},
      {"--seconds", "18446744073709551616"},
      {"--play", "a.h264"},
      {"--navigate", "1"},
      {"https://a.example/"},
      {"--seconds=1"},
      {"fenwiq://pair?x", "fenwiq://open"},
      {"fenwiq://\xFF"},
  };
  for (const auto& arguments : cases) {
    EXPECT_FALSE(parse_command_line(arguments)) << testing::PrintToString(arguments);
  }
}

TEST(CommandLine, MoreSecondsThanAClockCanCountMeanNoDeadline) {
  EXPECT_EQ(run_length({.seconds = UINT64_MAX}), std::nullopt);
  EXPECT_EQ(seconds_deadline({}, *run_length({.seconds = 5}), true), Instant(35s));
}

// The page's clock is this far ahead in what follows.
constexpr std::int64_t kOffset = 3850;

// One millisecond on the UI thread, two to the page, four in the decoder; the rest to the screen.
std::string picture(std::int64_t handed, std::int64_t latency, bool decoder_seen = true) {
  const std::int64_t page = handed + kOffset;
  return fmt::format(" {} {} {} {} {} {}", handed, handed + 1000, page + 3000,
                     decoder_seen ? page + 7000 : 0, page + latency, page + latency + 5000);
}

TEST(RunStatistics, ABatchIsReportedOnThePagesClockOnceThatIsKnown) {
  const test::LogCapture log;
  ProbeState probe(std::nullopt);
  EXPECT_EQ(probe.handle_probe_line("ready", 0).kind, Ping);
  EXPECT_EQ(probe.handle_probe_line("pong 1 2 3", 5).kind, Nothing);
  EXPECT_EQ(probe.handle_probe_line("shown 0" + picture(0, 10'000), 0).kind, Ping);
  EXPECT_EQ(log.text(), "");

  probe.handle_probe_line("pong 1000  x +5000", 1300);
  probe.handle_probe_line("shown 2" + picture(0, 10'000, false) + " 1 2 3 4 5", 0);
  EXPECT_THAT(log.text(), HasSubstr("latency p50=10.0ms p95=10.0ms fps=0.0 rtt=0.3ms lost=0; "
                                    "p50/p95 ui thread 1.0/1.0ms, to the page 2.0/2.0ms, "
                                    "decoder -/-ms, to the callback -/-ms skipped=2"));
}

TEST(RunStatistics, TheWholeRunCoversItsSecondsAndNamesTheLaterOfTheWorst) {
  const test::LogCapture log;
  ProbeState probe(5s);
  probe.handle_probe_line("pong 1000 5000", 1300);
  // One picture a second, with none in second 2.
  const auto batch = "shown 0" + picture(0, 10'000) + picture(1'000'000, 40'000) +
                     picture(3'000'000, 40'000) + picture(4'000'000, 10'000) +
                     picture(4'016'666, 10'000);
  EXPECT_EQ(probe.handle_probe_line(batch, 0).kind, Ping);
  EXPECT_EQ(probe.handle_probe_line("shown 0" + picture(5'000'000, 900'000), 0).kind, Quit);
  EXPECT_THAT(log.text(),
              HasSubstr("whole run: latency p50=10.0ms p95=40.0ms fps=1.2 rtt=0.3ms lost=0; to the "
                        "expected display p50=15.0ms p95=45.0ms; p50/p95 ui thread 1.0/1.0ms, to "
                        "the page 2.0/2.0ms, decoder 4.0/4.0ms, to the callback 3.0/33.0ms; page "
                        "clock offset 3850us, best ping rtt 0.3ms; worst second 3 p50=40.0ms "
                        "p95=40.0ms; 2 of 5 seconds more than a frame over the run's p50 frames=5 "
                        "skipped=237"));
}

TEST(RunStatistics, ARunWithNothingToReportStillQuits) {
  const test::LogCapture log;
  const auto batch = "shown 0" + picture(0, 1) + picture(1'000'000, 1);
  EXPECT_EQ(ProbeState(1s).handle_probe_line(batch, 0).kind, Quit);
  EXPECT_TRUE(log.contains("whole run: no clock offset from the page"));
  EXPECT_EQ(ProbeState(0s).handle_probe_line(batch, 0).kind, Quit);
  EXPECT_TRUE(log.contains("whole run: no picture was measured"));
}

}  // namespace
}  // namespace velmorak::app
