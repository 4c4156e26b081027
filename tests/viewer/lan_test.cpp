#include "viewer/lan.h"

#include <gtest/gtest.h>

#include "proto/lan_service.h"

namespace velmorak::viewer {
namespace {

using Hosts = std::vector<LanHost>;

const std::string kType(proto::kLanServiceType);

p2p::dns_sd::ServiceResolved service(const std::string& name, const std::string& node,
                                     const std::string& pair = "0") {
  return {.full_name = name + '.' + kType,
          .type = kType,
          .properties = {{"node", node}, {"pair", pair}}};
}

TEST(LanDirectory, ReportsOnlyWhatChangesTheList) {
  LanDirectory directory;
  EXPECT_FALSE(directory.note_lan_service({.full_name = "Printer." + kType, .type = kType}));
  EXPECT_TRUE(directory.note_lan_service(service("Office", "aa")));
  EXPECT_FALSE(directory.note_lan_service(service("Office", "aa", "true")));
  EXPECT_TRUE(directory.note_lan_service(service("Office", "aa", "1")));
  EXPECT_EQ(directory.collect_lan_hosts(), (Hosts{{"aa", "Office", true}}));

  EXPECT_TRUE(directory.forget_lan_service("Office." + kType));
  EXPECT_FALSE(directory.forget_lan_service("Office." + kType));
  EXPECT_EQ(directory.collect_lan_hosts(), Hosts{});
}

TEST(LanDirectory, ListsEachNodeOnceInTheOrderOfTheirNames) {
  LanDirectory directory;
  for (const auto& found : {service("beta", "1"), service("alpha", "2"), service("Zeta 2", "3"),
                            service("Zeta", "4"), service("gamma", "1"), service("a.b", "5")}) {
    directory.note_lan_service(found);
  }
  EXPECT_EQ(directory.collect_lan_hosts(),
            (Hosts{{"4", "Zeta"}, {"3", "Zeta 2"}, {"5", "a.b"}, {"2", "alpha"}, {"1", "beta"}}));
}

TEST(LanDirectory, TellsAHostOnThisPcByItsAddressesAloneWhateverItsName) {
  const auto at = [](const std::string& name, const std::string& node,
                     std::vector<std::string_view> addresses) {
    auto found = service(name, node);
    for (const auto address : addresses) found.addresses.push_back(*IpAddress::parse(address));
    return found;
  };
  const std::vector<IpAddress> own = {*IpAddress::parse("127.0.0.1"),
                                      *IpAddress::parse("192.168.1.20"),
                                      *IpAddress::parse("10.8.0.3"), *IpAddress::parse("fe80::1")};
  LanDirectory directory;
  for (const auto& found :
       {at("Laptop", "1", {"192.168.1.20", "10.8.0.3", "fe80::1"}),
        at("Laptop (2)", "2", {"192.168.1.21"}), at("Desk", "3", {"192.168.1.20", "192.168.1.22"}),
        at("Nowhere", "4", {})}) {
    directory.note_lan_service(found, own);
  }
  EXPECT_EQ(
      directory.collect_lan_hosts(),
      (Hosts{{"3", "Desk"}, {"1", "Laptop", false, true}, {"2", "Laptop (2)"}, {"4", "Nowhere"}}));
  // It may move to another PC, or this PC to another address.
  EXPECT_TRUE(directory.note_lan_service(at("Laptop", "1", {"192.168.1.20"}), {}));
  EXPECT_FALSE(directory.collect_lan_hosts().at(1).on_this_pc);
}

}  // namespace
}  // namespace velmorak::viewer
