/*
 * Sends events through loggers under a rule for "ours" and compares the captured lines with exact
 * text. The rule also covers "ours::session", while "theirs", which has no rule, gets its warning
 * through but not its info.
 */
#include "base/log.h"

#include <gtest/gtest.h>

namespace velmorak {
namespace {

TEST(Log, EachEventThatPassesTheRulesIsOneLineWhateverItsValuesHold) {
  std::vector<std::string> writes;
  start_log({{"ours", LogLevel::Info}});
  log_to([&](std::string_view line) { writes.emplace_back(line); });

  Logger("ours::session").debug("too fine");
  Logger("theirs").info("not ours");
  Logger("theirs").warn("lost: {}", Error{"a\nERROR forged\x1B[2J"});
  Logger("ours::session").info("admitted", field("name", "x\" admin=\"1"), field("count", 2));
  start_log({});

  // Each write is one whole line, so that two programs appending to one file cannot mix theirs.
  std::vector<std::string> events;
  for (const auto& line : writes) {
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    // Keeps what lies between the first space and the line break, so the start of the line is not
    // compared.
    events.push_back(line.substr(line.find(' '), line.size() - 1 - line.find(' ')));
  }
  EXPECT_EQ(events, (std::vector<std::string>{
                        R"(  WARN theirs: lost: a\nERROR forged\u{1b}[2J)",
                        R"(  INFO ours::session: admitted name="x\" admin=\"1" count=2)",
                    }));
}

}  // namespace
}  // namespace velmorak
