#include <gtest/gtest.h>

#include "e2e/harness/together.h"
#include "support/log_capture.h"

namespace velmorak::test {
namespace {

using MenuItem = HostPc::MenuItem;

// The six digits that follow the word "code".
std::string code_in(const std::string& screen) {
  for (auto word = screen.find("code"); word != screen.npos; word = screen.find("code", word + 1)) {
    const std::string code = screen.substr(word + 4, 6);
    if (code.find_first_not_of("0123456789") == code.npos) return code;
  }
  return "";
}

struct Pairing : testing::Test, Home {
  User& user = viewer.user();
};

TEST_F(Pairing, ALinkPairsOnTheFirstRunAndThePairingOutlastsARestartOfBoth) {
  host.start({});
  viewer.start();
  ASSERT_TRUE(user.sees("Your computer, on this PC"));
  pair_by_link(host, viewer);
  ASSERT_TRUE(live_picture(host, viewer));

  EXPECT_EQ(viewer.quit(), 0);
  host.choose(MenuItem::Quit);
  EXPECT_EQ(host.process().wait(), 0);

  viewer.start();
  EXPECT_TRUE(user.sees("Offline"));
  user.click("Connect");
  ASSERT_TRUE(user.sees("The computer isn’t responding on this network"));

  // It comes back on another port, which the viewer has to find.
  host.start();
  user.click("Try Again");
  EXPECT_TRUE(live_picture(host, viewer));
}

TEST_F(Pairing, ADeniedLinkIsSpent) {
  host.start({"--open-pairing"});
  viewer.start();
  const std::string link = host.read_link();
  viewer.paste_link(link);
  user.click("Pair");
  host.click(HostPc::Button::Deny);
  ASSERT_TRUE(user.sees("The link isn’t valid or has expired, or the computer declined it."));

  // A link that is opened while the viewer runs is handed to it.
  viewer.open_link(link);
  ASSERT_TRUE(user.sees("Pair only if it matches"));
  user.click("Pair");
  ASSERT_TRUE(host.logs("connection node=", 2));
  user.click("Back to Computers");
  EXPECT_TRUE(user.sees("Your computer, on this PC"));
  EXPECT_EQ(occurrences(host.log(), "asking to allow pairing"), 1);
}

TEST_F(Pairing, AComputerOnTheNetworkIsFoundAndPairedByTheCodeThatBothShow) {
  viewer.start();
  ASSERT_TRUE(user.sees("Looking for computers on this network"));
  host.start();
  ASSERT_TRUE(user.sees("Found: Test PC"));

  user.click("Pair");
  ASSERT_TRUE(user.sees("Does “Test PC” show this code?"));
  const std::string code = code_in(user.read());
  ASSERT_EQ(code.size(), 6u) << user.read();
  user.click("It Matches");

  User owner(host.display());
  ASSERT_TRUE(owner.sees("Allow “Laptop” to control this PC?"));
  EXPECT_EQ(code_in(owner.read()), code) << owner.read();
  EXPECT_TRUE(user.sees("Waiting for “Test PC” to allow it"));
  host.allow();
  EXPECT_TRUE(live_picture(host, viewer));
}

}  // namespace
}  // namespace velmorak::test
