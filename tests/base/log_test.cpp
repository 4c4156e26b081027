#include "base/log.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace velmorak {
namespace {

TEST(Log, EachEventThatPassesTheRulesIsOneLineWhateverItsValuesHold) {
  const test::TempFolder folder;
  const auto file = folder.path() / u8"año nuevo" / "host.log";
  start_log({{"ours", LogLevel::Info}});
  ASSERT_TRUE(log_to_file(file));

  Logger("ours::session").debug("too fine");
  Logger("theirs").info("not ours");
  Logger("theirs").warn("lost: {}", Error{"a\nERROR forged\x1B[2J"});
  Logger("ours::session").info("admitted", field("name", "x\" admin=\"1"), field("count", 2));
  start_log({});

  std::vector<std::string> events;
  std::ifstream lines(file);
  for (std::string line; std::getline(lines, line);) events.push_back(line.substr(line.find(' ')));
  EXPECT_EQ(events, (std::vector<std::string>{
                        R"(  WARN theirs: lost: a\nERROR forged\u{1b}[2J)",
                        R"(  INFO ours::session: admitted name="x\" admin=\"1" count=2)",
                    }));
}

}  // namespace
}  // namespace velmorak
