/*
 * Checks the rules for device names, pairing requests and incoming connections directly on
 * clean_device_name, PairGate and ConnectionGate, without a network or real waiting. The pairing
 * tests pass in their own instants, so an hour goes by when seconds are added to a fixed start,
 * and a request that was admitted blocks the next until its outcome is recorded. The connection
 * tests keep the permits they are given in the fixture, because a place stays taken for as long as
 * its permit lives.
 */
#include <gtest/gtest.h>

#include "host/net/connection_gate.h"
#include "host/session/device_name.h"
#include "host/session/pair_gate.h"

namespace velmorak::host {
namespace {

IpAddress ip(std::string_view text) { return IpAddress::parse(text).value(); }
IpAddress machine(int number) {
  return IpAddress::v4({10, 0, 0, static_cast<std::uint8_t>(number)});
}
proto::EndpointId device(int number) { return {{static_cast<std::uint8_t>(number)}}; }

TEST(DeviceName, IsOneShortLineWithNothingInvisible) {
  // The limit is 64 characters and not bytes: 63 x's and one é are 65 bytes and stay whole.
  // Cutting "x…x y" after 64 would leave a space at the end, so 63 remain. A control character
  // turns into a space, while an invisible one vanishes without a gap, except for the joiner
  // inside an emoji.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  Ana’s\t\t\u3000laptop\r\n", "Ana’s laptop"},
      {"lap\u00ADtop \u200B \u202Eevil\u202C\uE000\U000E0041", "laptop evil"},
      {"a\x1B[2J\u0085b", "a [2J b"},
      {"\U0001F469\u200D\U0001F4BB", "\U0001F469\u200D\U0001F4BB"},
      {std::string(63, 'x') + "éé", std::string(63, 'x') + "é"},
      {std::string(63, 'x') + " y", std::string(63, 'x')},
      {" \x01\uFEFF\u2060 ", std::nullopt},
  };
  for (const auto& [name, clean] : cases) EXPECT_EQ(clean_device_name(name), clean);
}

class PairGateTest : public testing::Test {
 protected:
  using enum PairOutcome;

  std::optional<PairRefusal> admit(int node, int address, Duration at = 0s) {
    return gate_.admit({std::to_string(node), machine(address), true, true}, kStart + at);
  }

  // A request of a device that was never seen before, from beginning to end.
  std::optional<PairRefusal> request(PairOutcome outcome, Duration at) {
    // A fresh number serves as both device and address, so the hourly limits can't be what refuses
    // this request. The outcome is recorded even after a refusal.
    ++stranger_;
    const auto refusal = admit(stranger_, stranger_, at);
    gate_.record(outcome, kStart + at);
    return refusal;
  }

  // Paired is the outcome here because three failures would pause the gate and hide the hourly
  // limit.
  void use_up(int node, int address) {
    for (const Duration at : {0s, 1s, 2s}) {
      ASSERT_EQ(admit(node, address, at), std::nullopt);
      gate_.record(Paired, kStart + at);
    }
  }

  static constexpr Instant kStart{1h};
  PairGate gate_;
  int stranger_ = 100;
};

TEST_F(PairGateTest, TakesOneLocalRequestAtATimeAndOnlyWhenSwitchedOn) {
  // Both conditions are broken here, which shows that the switch is checked before the place.
  EXPECT_EQ(gate_.admit({.local = false, .allowed = false}, kStart), PairRefusal::Disabled);
  EXPECT_EQ(gate_.admit({.local = false, .allowed = true}, kStart), PairRefusal::NotLocal);
  EXPECT_EQ(admit(1, 1), std::nullopt);
  EXPECT_EQ(admit(2, 2), PairRefusal::Busy);
  gate_.record(Neutral, kStart);
  EXPECT_EQ(admit(2, 2), std::nullopt);
}

TEST_F(PairGateTest, DeviceAndAddressEachGetThreeRequestsAnHour) {
  use_up(1, 1);
  // At 3599s the requests from 0s, 1s and 2s all still count, against the device and against the
  // address separately. At 3600s the first has run out, which leaves room for exactly one more.
  EXPECT_EQ(admit(1, 2, 3599s), PairRefusal::RateLimited);
  EXPECT_EQ(admit(2, 1, 3599s), PairRefusal::RateLimited);
  EXPECT_EQ(admit(1, 1, 3600s), std::nullopt);
  gate_.record(Paired, kStart + 3600s);
  EXPECT_EQ(admit(1, 1, 3600s), PairRefusal::RateLimited);
}

TEST_F(PairGateTest, ThirdFailureClosesItForTenMinutes) {
  // All four are admitted, so one of the first three did not count: Neutral is no failure.
  // Interrupted is the third that does, and it closes the gate.
  for (const auto outcome : {Denied, Unanswered, Neutral, Interrupted}) {
    EXPECT_EQ(request(outcome, 0s), std::nullopt);
  }
  // What a refused request ends with is not counted.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(request(Denied, 599s), PairRefusal::Paused);
  // The third is admitted only if the count began again from zero after the pause.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(request(Denied, 600s), std::nullopt);
}

TEST_F(PairGateTest, FailuresAreForgivenByASuccessAndByTime) {
  for (const auto outcome : {Denied, Denied, Paired, Denied, Denied}) {
    EXPECT_EQ(request(outcome, 0s), std::nullopt);
  }
  // Two failures from 0s are still on the books. Had they not expired by now, the second request
  // here would be refused.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(request(Denied, 600s), std::nullopt);
}

TEST_F(PairGateTest, RemembersOnlyTheLatestSixtyFourKeys) {
  use_up(1, 1);
  // Each request takes two keys, one for the device and one for the address: 2 + 31 * 2 = 64, so
  // device 1 is still known. One more stranger pushes out its keys, and the refused attempt at 11s
  // has not made them any younger.
  for (int i = 0; i < 31; ++i) request(Neutral, 10s);
  EXPECT_EQ(admit(1, 1, 11s), PairRefusal::RateLimited);
  request(Neutral, 12s);
  EXPECT_EQ(admit(1, 1, 13s), std::nullopt);
}

class ConnectionGateTest : public testing::Test {
 protected:
  bool arrives(const IncomingSource& source) {
    auto permits = gate_.admit_incoming(source);
    if (permits) arrivals_.push_back(*std::move(permits));
    return permits.has_value();
  }

  // Arrives, and turns out in its handshake to be the stranger `stranger`.
  bool stays(const IncomingSource& source, int stranger) {
    // Only the class-wide permit moves on. The rest of the arrival is released on return, so one
    // source can bring more strangers than it may have handshakes at once.
    auto arrival = gate_.admit_incoming(source);
    if (!arrival) return false;
    auto permits = gate_.admit_stranger(source, device(stranger), std::move(arrival->class_wide));
    if (permits) strangers_.push_back(*std::move(permits));
    return permits.has_value();
  }

  // Every source arrives once, so none meets its own limit; what runs out are the places shared by
  // all unapproved sources, 16 direct and 4 relayed.
  void flood() {
    for (int i = 100; i < 116; ++i) ASSERT_TRUE(arrives(machine(i)));
    for (int i = 100; i < 104; ++i) ASSERT_TRUE(arrives(device(i)));
  }

  ConnectionGate gate_{1};
  std::vector<ConnectionGate::ArrivalPermits> arrivals_;
  std::vector<std::vector<LimitPermit>> strangers_;
};

TEST_F(ConnectionGateTest, SourceHasTwoHandshakesAtOnceAndAnIpv6NetworkIsOneSource) {
  // Addresses sharing the first 64 bits count together, but link-local ones count singly: fe80::2
  // gets in after fe80::1 came twice. An IPv4 address and its mapped IPv6 form are the same
  // source.
  const std::pair<std::string_view, bool> arrivals[] = {
      {"2001:db8:1:2::7", true}, {"2001:db8:1:2::9", true},  {"2001:db8:1:2::5", false},
      {"2001:db8:1:3::5", true}, {"fe80::1", true},          {"fe80::1", true},
      {"fe80::2", true},         {"192.0.2.7", true},        {"::ffff:192.0.2.7", true},
      {"192.0.2.7", false},      {"::ffff:192.0.2.8", true},
  };
  for (const auto& [address, let_in] : arrivals) EXPECT_EQ(arrives(ip(address)), let_in) << address;
  arrivals_.erase(arrivals_.begin());
  EXPECT_TRUE(arrives(ip("2001:db8:1:2::5")));
}

TEST_F(ConnectionGateTest, FloodKeepsOutStrangersButNotApprovedDevices) {
  gate_.publish_approved({device(1)});
  gate_.remember_peer(machine(1), device(1));
  flood();
  // Three attempts are more than the two places of a source, so the arrivals at the end would fail
  // if a refusal held on to one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_FALSE(arrives(machine(2)));
    EXPECT_FALSE(arrives(device(2)));
  }
  EXPECT_TRUE(arrives(machine(1)));
  EXPECT_TRUE(arrives(device(1)));

  gate_.publish_approved({});
  EXPECT_FALSE(arrives(machine(1)));
  EXPECT_FALSE(arrives(device(1)));

  // The refusals have kept no count.
  arrivals_.clear();
  EXPECT_TRUE(arrives(machine(2)));
  EXPECT_TRUE(arrives(device(2)));
}

TEST_F(ConnectionGateTest, KnowsTheLatestThirtyTwoAddressesOfApprovedDevices) {
  gate_.publish_approved({device(1)});
  for (int i = 1; i <= 32; ++i) gate_.remember_peer(machine(i), device(1));
  // Seeing address 1 again makes it the latest, so address 33 pushes out address 2.
  gate_.remember_peer(machine(1), device(1));
  gate_.remember_peer(machine(33), device(1));
  flood();
  EXPECT_TRUE(arrives(machine(1)));
  EXPECT_FALSE(arrives(machine(2)));
  EXPECT_TRUE(arrives(machine(3)));
}

TEST_F(ConnectionGateTest, FourDirectAndTwoRelayedStrangersMayWaitEachOnce) {
  EXPECT_TRUE(stays(machine(1), 1));
  EXPECT_FALSE(stays(machine(2), 1));
  EXPECT_FALSE(stays(device(1), 1));
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(stays(machine(i), i), i <= 4);
  // Stranger 5 was just refused as a direct one and still gets a relayed place, so a refusal
  // leaves no trace of the device.
  for (int i = 5; i <= 7; ++i) EXPECT_EQ(stays(device(i), i), i <= 6);
}

TEST_F(ConnectionGateTest, StrangerFromAnApprovedDevicesAddressCountsAsAStrangerOnceKnown) {
  gate_.publish_approved({device(1)});
  gate_.remember_peer(machine(1), device(1));
  for (int i = 2; i <= 6; ++i) EXPECT_EQ(stays(machine(1), i), i <= 5) << i;
  EXPECT_TRUE(arrives(machine(1)));

  strangers_.clear();
  flood();
  // The address lets it begin a handshake despite the flood, but as a stranger it then needs a
  // shared place, and none is free.
  EXPECT_FALSE(stays(machine(1), 7));
  EXPECT_TRUE(arrives(machine(1)));
}

TEST(ConnectionGate, HostWithoutRelaysTakesNoRelayedConnection) {
  ConnectionGate gate(0);
  gate.publish_approved({device(1)});
  EXPECT_FALSE(gate.admit_incoming(device(1)));
}

}  // namespace
}  // namespace velmorak::host
