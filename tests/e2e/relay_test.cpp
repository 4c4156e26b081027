#include <gtest/gtest.h>

#include "common/network/relays.h"
#include "e2e/harness/together.h"
#include "host/session/scripted_viewer.h"
#include "proto/pairing_link.h"
#include "proto/ticket.h"
#include "support/endpoints.h"
#include "support/input_recorder.h"

namespace velmorak::test {
namespace {

// The programs of a maker who runs a relay, and that relay's certificate.
const std::filesystem::path kRelayBuild = RELAY_BUILD_FOLDER;

// The host and the viewer are in two homes, and the host's lets no UDP in or out.
struct ThroughARelay : testing::Test {
  ThroughARelay() { EXPECT_TRUE(relay.wait_for_text("listening")) << relay.errors(); }

  Internet internet;
  const NetworkNamespace& host_network =
      internet.add_machine(internet.add_router(Internet::Router::UdpBlocked));
  const NetworkNamespace& viewer_network =
      internet.add_machine(internet.add_router(Internet::Router::HomeNat));
  ChildProcess relay{internet.backbone().command(
      {{program_path("velmorak-relay"), "--listen", describe(Internet::kServerV4) + ":443",
        "--cert", kRelayBuild / "relay.pem", "--key", kRelayBuild / "relay.key"}})};
  HostPc host{{.program = kRelayBuild / "velmorak-host", .network = &host_network}};
};

TEST_F(ThroughARelay, ALinkPairsAndThePictureAndTheKeysPass) {
  ViewerPc viewer(viewer_network, {.program = kRelayBuild / "velmorak-app"});
  host.start({"--open-pairing"});
  viewer.start();
  pair_by_link(host, viewer);
  ASSERT_TRUE(live_picture(host, viewer));

  const InputRecorder input(host.display());
  viewer.user().type("far away");
  EXPECT_TRUE(wait_until([&] { return input.text() == "far away"; })) << input.text();
}

// The viewer program never asks through a relay, so a stranger's own program does.
TEST_F(ThroughARelay, APairingRequestIsRefusedWithoutAskingTheUser) {
  host.start({"--open-pairing"});
  const proto::PairingLink link = proto::parse_pairing_link(host.read_link()).value();
  const auto visit = viewer_network.enter();
  const auto ask_to_pair = [&] {
    const auto relay_mode = common::network::relay_mode(common::network::relay_urls().value());
    host::ScriptedViewer stranger({.secret_key = test_key(1), .relay_mode = relay_mode});
    stranger.connect(proto::parse_ticket(link.ticket).value(),
                     {host::hello("Stranger"), proto::PairRequest{}});
    return stranger.ending();
  };

  // While a link is on offer, strangers may speak.
  EXPECT_EQ(ask_to_pair(), "closed 0");
  EXPECT_TRUE(host.logs("pairing request refused, closing refusal=NotLocal"));

  host.click(HostPc::Button::Close);
  ASSERT_TRUE(host.window_closes());
  EXPECT_EQ(ask_to_pair(), "closed 0");
  EXPECT_TRUE(host.logs("unknown peer, no pairing offer or request, closing"));
  EXPECT_FALSE(host.log().contains("asking to allow pairing"));
}

// Only a build with relays waits for one, and it starts without.
TEST(RelayDown, TheHostStartsWithDirectAddressesAfterAWarning) {
  constexpr std::string_view kWarning = "no home relay yet: tickets carry only direct addresses";
  Internet internet;
  const NetworkNamespace& network =
      internet.add_machine(internet.add_router(Internet::Router::Open));
  HostPc with_relays({.program = kRelayBuild / "velmorak-host", .network = &network});
  with_relays.start();
  ASSERT_TRUE(with_relays.logs("listening"));
  const std::string log = with_relays.log();
  EXPECT_LT(log.find(kWarning), log.find("listening")) << log;

  HostPc without_relays({.network = &network});
  without_relays.start();
  ASSERT_TRUE(without_relays.logs("listening"));
  EXPECT_FALSE(without_relays.log().contains(kWarning));
}

}  // namespace
}  // namespace velmorak::test
