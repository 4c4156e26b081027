#include <gmock/gmock.h>

#include "e2e/harness/together.h"
#include "p2p/dns_sd/daemon.h"
#include "proto/lan_service.h"
#include "support/log_capture.h"

namespace velmorak::test {
namespace {

using MenuItem = HostPc::MenuItem;

// A pattern for the six digits that follow the word "code". The viewer's zero has a dot in it, and
// is read as all sorts of things, up to three of them: "6", "60", "060".
std::string code_pattern(const std::string& screen) {
  const std::size_t word = screen.find("code");
  std::string pattern = "code";
  for (const char digit : screen.substr(word + pattern.size(), 6)) {
    pattern += digit == '0' ? ".{0,3}" : std::string(1, digit);
  }
  return pattern;
}

struct Pairing : testing::Test, Home {
  User& user = viewer.user();
};

TEST_F(Pairing, ALinkCopiedOnTheFirstRunPairsAndThePairingOutlastsARestartOfBoth) {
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

// Listens on the viewer's network for the hosts that announce themselves there, as the viewer does.
class Neighbour {
 public:
  explicit Neighbour(const NetworkNamespace& network) {
    const auto visit = network.enter();
    daemon_.emplace(p2p::dns_sd::Daemon::start().value());
    events_.emplace(daemon_->browse(std::string(proto::kLanServiceType)).value());
  }

  // The name under which a host is announced, once it is; any host's when `node` is empty.
  std::string name_of(std::string_view node = {}) {
    const std::string suffix = "." + std::string(proto::kLanServiceType);
    while (true) {
      const auto event = events_->receive_blocking_until(Clock::now() + kPatience).value();
      const auto* found = std::get_if<p2p::dns_sd::ServiceResolved>(&event);
      if (!found || (!node.empty() && found->property(proto::kLanNodeKey) != node)) continue;
      return found->full_name.substr(0, found->full_name.size() - suffix.size());
    }
  }

 private:
  std::optional<p2p::dns_sd::Daemon> daemon_;
  std::optional<Receiver<p2p::dns_sd::ServiceEvent>> events_;
};

// The viewer runs a host of its own beside it, as it does for every user, and the other computer
// has the same name as this one.
struct PairingBesideItsOwnHost : testing::Test, Home {
  PairingBesideItsOwnHost() : Home({.name = "Laptop"}, {.own_host = true}) {}

  User& user = viewer.user();
};

TEST_F(PairingBesideItsOwnHost, AComputerOnTheNetworkIsFoundAndPairedByTheCodeThatBothShow) {
  Neighbour neighbour(viewer_network);
  viewer.start();
  ASSERT_TRUE(user.sees("Looking for computers on this network"));
  // The host on the viewer's own PC is announced first, and would be found first.
  EXPECT_EQ(neighbour.name_of(), "Laptop");
  host.start();
  const std::string other = neighbour.name_of(describe(host.loopback_address().id));
  ASSERT_TRUE(user.sees("Found: " + other));
  EXPECT_EQ(occurrences(user.read(), "found"), 1) << user.read();

  user.click("Pair");
  ASSERT_TRUE(user.sees("Does “" + other + "” show this code?"));
  const std::string asked = user.read();
  user.click("It Matches");

  User owner(host.display());
  ASSERT_TRUE(owner.sees("Allow “Laptop” to control this PC?"));
  const std::string shown = owner.read();
  EXPECT_THAT(asked, testing::ContainsRegex(code_pattern(shown)))
      << "The host's screen reads: " << shown;
  EXPECT_TRUE(user.sees("Waiting for “" + other + "” to allow it"));
  host.allow();
  EXPECT_TRUE(live_picture(host, viewer));
}

TEST(OnePc, TheViewerStartsTheHostAndOpensItsPairingWindow) {
  const NetworkNamespace network;
  ViewerPc pc(network, {.own_host = true});
  pc.start();
  pc.user().click("Paste Link");
  ASSERT_TRUE(pc.user().sees("Pairing Link"));
  EXPECT_TRUE(pc.log().contains("started velmorak-host"));

  pc.user().click("Pair a Device…");
  EXPECT_TRUE(pc.user().sees("Use this PC from your phone or tablet"));
}

}  // namespace
}  // namespace velmorak::test
