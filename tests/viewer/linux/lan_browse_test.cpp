#include <gtest/gtest.h>

#include "proto/lan_service.h"
#include "support/network_namespace.h"
#include "support/wait.h"
#include "viewer/lan.h"

namespace velmorak::viewer {
namespace {

using Hosts = std::vector<LanHost>;

TEST(LanBrowse, FollowsAHostOnAnotherMachineFromItsArrivalToItsGoodbye) {
  const test::NetworkNamespace here;
  const test::NetworkNamespace there;
  here.connect("eth0", there, "eth0");
  here.shell("ip address add 10.0.0.1/24 dev eth0");
  there.shell("ip address add 10.0.0.20/24 dev eth0; ip address add 10.0.0.5/24 dev eth0");

  const auto host = [&] {
    const auto visit = there.enter();
    return p2p::dns_sd::Daemon::start().value();
  }();
  const p2p::dns_sd::Service service{std::string(proto::kLanServiceType),
                                     "Ana's PC",
                                     "ana.local.",
                                     50000,
                                     {{"node", "aa"}, {"pair", "1"}}};
  ASSERT_TRUE(host.register_service(service));

  const auto visit = here.enter();
  auto lists = channel<Hosts>();
  const auto next_list = [&] {
    return lists.second.receive_blocking_until(Clock::now() + test::kPatience);
  };
  const auto browse =
      start_lan_browse([&](Hosts hosts) { lists.first.try_send(std::move(hosts)); });
  ASSERT_TRUE(browse);
  EXPECT_EQ(next_list(), (Hosts{{"aa", "Ana's PC", true}}));

  EXPECT_EQ(resolve_on_lan("aa", test::kPatience),
            (std::vector{*SocketAddress::parse("10.0.0.5:50000"),
                         *SocketAddress::parse("10.0.0.20:50000")}));
  EXPECT_TRUE(resolve_on_lan("a", 1500ms).empty());

  host.unregister(service.full_name());
  EXPECT_EQ(next_list(), Hosts{});
}

}  // namespace
}  // namespace velmorak::viewer
