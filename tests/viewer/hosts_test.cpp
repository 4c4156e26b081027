#include "viewer/hosts.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/store/sealed_file.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace velmorak::viewer {
namespace {

using Hosts = std::vector<PairedHost>;

const PairedHost kOffice{"Office", "aa", "ticket-a"};
const PairedHost kDen{"Den \"ñ\"", "bb", "ticket-b"};

class PairedHosts : public testing::Test {
 protected:
  void seal(std::string_view json) {
    ASSERT_TRUE(common::store::write_sealed_file(file, bytes_of(json)));
  }

  test::LogCapture log;
  test::TempFolder temp;
  const std::filesystem::path folder = temp / "Velmorak Viewer";
  const std::filesystem::path file = folder / "paired-hosts.json";
  const std::filesystem::path kept = folder / "paired-hosts.json.bad";
};

TEST_F(PairedHosts, AreKeptSealedNewestFirstAndOnceForEachNode) {
  EXPECT_EQ(load_paired_hosts(folder), Hosts{});
  const PairedHost other_case{"Other", "AA", "ticket-c"};
  const PairedHost renamed{"Study", "aa", "ticket-d"};
  for (const PairedHost& host : {kOffice, kDen, other_case, renamed}) {
    ASSERT_TRUE(add_paired_host(folder, host));
  }
  EXPECT_EQ(load_paired_hosts(folder), (Hosts{renamed, other_case, kDen}));
  EXPECT_FALSE(test::file_contents(file).contains("ticket"));

  seal(write_paired_hosts_json({kOffice, kDen, renamed}));
  EXPECT_TRUE(remove_paired_host(folder, "aa"));
  EXPECT_TRUE(remove_paired_host(folder, "unknown"));
  EXPECT_EQ(load_paired_hosts(folder), Hosts{kDen});
  EXPECT_EQ(log.text(), "");
}

TEST_F(PairedHosts, AnUnreadableFileIsLeftByReadersAndSetAsideByTheNextWriter) {
  for (const bool sealed : {true, false}) {
    sealed ? seal("[{}]") : test::set_file_contents(file, "[]");
    const std::string damaged = test::file_contents(file);
    EXPECT_EQ(load_paired_hosts_or_none(folder), Hosts{});
    EXPECT_EQ(test::file_contents(file), damaged);

    EXPECT_TRUE(add_paired_host(folder, kOffice));
    EXPECT_EQ(load_paired_hosts(folder), Hosts{kOffice});
    EXPECT_EQ(test::file_contents(kept), damaged);
  }
  EXPECT_EQ(log.count("paired hosts unreadable, starting with none: "), 2);
  EXPECT_EQ(log.count("paired hosts unreadable, kept as "), 2);
}

TEST_F(PairedHosts, AFileThatCannotBeSetAsideIsNotOverwritten) {
  test::set_file_contents(file, "damaged");
  test::set_file_contents(kept / "in the way", "");
  EXPECT_FALSE(add_paired_host(folder, kOffice));
  EXPECT_EQ(test::file_contents(file), "damaged");
}

TEST_F(PairedHosts, WritersTakeTurnsSoThatNoHostIsLost) {
  const auto add_five = [this](char writer) {
    for (char i = '0'; i < '5'; ++i) EXPECT_TRUE(add_paired_host(folder, {"", {writer, i}, ""}));
  };
  {
    const std::jthread writers[] = {std::jthread(add_five, 'a'), std::jthread(add_five, 'b'),
                                    std::jthread(add_five, 'c')};
  }
  EXPECT_EQ(load_paired_hosts_or_none(folder).size(), 15U);
}

TEST(PairedHostsJson, IsWrittenCompactlyAndReadInBothForms) {
  EXPECT_EQ(write_paired_hosts_json({}), "[]");
  EXPECT_EQ(write_paired_hosts_json({kDen}),
            R"([{"name":"Den \"ñ\"","nodeID":"bb","ticket":"ticket-b"}])");
  EXPECT_EQ(parse_paired_hosts_json(
                R"([ {"ticket":"ticket-a", "more":[{}], "nodeID":"aa", "name":"Office"},
                                         ["Office", "aa", "ticket-a"] ] )"),
            (Hosts{kOffice, kOffice}));
}

TEST(PairedHostsJson, RefusesAnythingElse) {
  for (const auto* bad :
       {"", "{}", "[]x", "[1]", R"([{"name":"a","nodeID":"b"}])",
        R"([{"name":"a","nodeID":"b","ticket":null}])",
        R"([{"name":"a","name":"a","nodeID":"b","ticket":"c"}])", R"([["a","b","c","d"]])"}) {
    EXPECT_FALSE(parse_paired_hosts_json(bad)) << bad;
  }
  EXPECT_TRUE(parse_paired_hosts_json(R"([["a"]])")
                  .error()
                  .text.contains("struct PairedHost with 3 elements"));
}

}  // namespace
}  // namespace velmorak::viewer
