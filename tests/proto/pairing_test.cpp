/*
 * Pins down the text forms, the one-time token, the short code and the counters that pairing
 * relies on. Device ids and links are written and then read back, with tables of inputs that must
 * be refused. The token tests share a fixture that issues one token at a fixed time and gives each
 * check its own time and peer, so expiry and lockout are reached without waiting. The limit table
 * is driven through acquiring, refusal and release on one address.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "proto/limit_table.h"
#include "proto/pairing_code.h"
#include "proto/pairing_link.h"
#include "proto/pairing_token.h"

namespace velmorak::proto {
namespace {

constexpr DeviceId kId = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
const std::string kIdText = "00112233-4455-6677-8899-AABBCCDDEEFF";
const std::string kToken = "00112233445566778899aabbccddeeff";

TEST(DeviceId, IsWrittenInCapitalsAndReadInEitherCase) {
  EXPECT_EQ(format_device_id(kId), kIdText);
  EXPECT_EQ(parse_device_id(ascii_lower(kIdText)), kId);
  // Each text breaks one rule: nothing at all, hyphens where digits belong, a letter beyond F, a
  // hyphen moved by one place while the length stays 36, and a sign that a number parser might
  // take.
  for (const auto* bad :
       {"", "--112233-4455-6677-8899-AABBCCDDEEFF", "0011223g-4455-6677-8899-AABBCCDDEEFF",
        "001122334-455-6677-8899-AABBCCDDEEFF", "+0112233-4455-6677-8899-AABBCCDDEEFF"}) {
    EXPECT_FALSE(parse_device_id(bad)) << bad;
  }
}

TEST(PairingLink, EscapesWhatWouldBreakItsQueryAndComesBackWhole) {
  const PairingLink link{"endpointab", kId, "R&D +/?= #1 100% é", kToken};
  const std::string text = build_pairing_link(link);
  // An ampersand, equals sign, hash, percent sign or blank is escaped, and é goes as its two UTF-8
  // bytes. The plus sign stays plain, so reading must give back a plus and not a blank.
  EXPECT_EQ(text, "velmorak://pair?ticket=endpointab&id=" + kIdText +
                      "&name=R%26D%20+/?%3D%20%231%20100%25%20%C3%A9&token=" + kToken);
  EXPECT_EQ(parse_pairing_link(text), link);
}

TEST(PairingLink, IsReadOnlyWhenComplete) {
  // `rest` is complete by itself and starts with an ampersand, so a case can put its own pair in
  // front. An empty ticket there makes the link fail although `rest` holds a good one.
  const std::string rest = "&id=" + kIdText + "&ticket=t&name=PC&token=" + kToken;
  const std::string start = "velmorak://pair?";
  // This is 32 characters but 64 bytes. It is accepted while 31 or 33 digits are refused, so the
  // length of a token is counted in characters.
  std::string accented_token;
  for (int i = 0; i < 32; ++i) accented_token += "é";

  // The first pair of a name counts, so each case overrides one of `rest`.
  const std::pair<std::string, std::optional<std::string>> names[] = {
      {"fenwiq://pair/?other=%" + rest + "#more&name=x", "PC"},
      {start + "name=A+B=%c3%A9" + rest, "A+B=é"},
      {start + "name" + rest, ""},
      {start + "token=" + accented_token + rest, "PC"},
      {start + "token=" + kToken.substr(1) + rest, {}},
      {start + rest + "0", {}},
      {start + "ticket=" + rest, {}},
      {start + "id=1" + rest, {}},
      {start + "name=%" + rest, {}},
      {start + "name=%4" + rest, {}},
      {start + "name=%-1" + rest, {}},
      {start + "name=%C3" + rest, {}},
      {start + "ticket=t&id=" + kIdText + "&token=" + kToken, {}},
      {start + "#" + rest, {}},
      {"velmorak://pair//?" + rest, {}},
      {"VELMORAK://pair?" + rest, {}},
      {"velmorak://pair", {}},
  };
  // No expected name means that the link is refused, while "" is a name that is there but empty. A
  // broken escape does no harm in the unknown pair "other", but in the name it is fatal, as is
  // half a UTF-8 character.
  for (const auto& [text, name] : names) {
    const auto link = parse_pairing_link(text);
    EXPECT_EQ(link ? std::optional(link->name) : std::nullopt, name) << text;
  }
}

TEST(PairingLink, IsRecognisedByItsStart) {
  const std::tuple<const char*, bool, bool> cases[] = {
      {"fenwiq://pair", true, true},     {"velmorak://pair#", true, true},
      {"velmorak://pair/x", true, true}, {"velmorak://pairs", true, false},
      {"velmorak:pair", true, false},    {"velmorak", false, false},
      {"Fenwiq://pair?", false, false},
  };
  // After "pair" the text may end or go on with a slash or a hash, but not with another letter.
  // The scheme needs its colon and its exact case.
  for (const auto& [text, ours, pairing] : cases) {
    EXPECT_EQ(has_link_scheme(text), ours) << text;
    EXPECT_EQ(is_pairing_link(text), pairing) << text;
  }
}

TEST(Fingerprint, IsTheFirstSixGroupsOfFour) {
  EXPECT_EQ(format_fingerprint(kToken + kToken), "0011-2233-4455-6677-8899-AABB");
  // A short text is not padded: ten digits give two full groups and one of two.
  EXPECT_EQ(format_fingerprint("abcdef0123"), "ABCD-EF01-23");
}

class Token : public testing::Test {
 protected:
  // issue() returns the 16 bytes of kId as 32 lowercase hex digits, so the tests know the token in
  // advance.
  Token() { EXPECT_EQ(token.issue(start, kId), kToken); }

  TokenCheck check(std::string_view text, std::string_view peer = "a", Duration after = 0s) {
    return token.check(text, bytes_of(peer), start + after);
  }

  const Instant start = Instant{} + 1h;
  PairingToken token;
};

TEST_F(Token, IsAcceptedOnceAlsoInCapitalsAndBetweenBlanks) {
  // A line break is not among the blanks that are trimmed. These two refusals stay below the three
  // that would shut out peer "a" before the good try.
  EXPECT_EQ(check(kToken + "\n"), TokenCheck::Rejected);
  EXPECT_EQ(check(" "), TokenCheck::Rejected);
  EXPECT_EQ(check(" \u00A0" + ascii_upper(kToken) + "\u3000\t"), TokenCheck::Accepted);
  EXPECT_EQ(check(kToken), TokenCheck::Rejected);
  EXPECT_FALSE(token.current(start));
}

TEST_F(Token, LivesThreeMinutesUnlessRevoked) {
  EXPECT_FALSE(token.current(start + 180s));
  EXPECT_EQ(check(kToken, "a", 180s), TokenCheck::Rejected);
  // The token is gone at exactly 180 s but there a millisecond before. Having asked for the later
  // time first must not have destroyed it.
  EXPECT_EQ(token.current(start + 179'999ms), kToken);
  token.revoke();
  EXPECT_EQ(check(kToken), TokenCheck::Rejected);
}

TEST_F(Token, ThreeFailuresShutOutThatPeerAlone) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(check(kToken.substr(1)), TokenCheck::Rejected);
  // Neither these tries nor those of a nameless peer may wear the token out.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(check(kToken), TokenCheck::RateLimited);
    EXPECT_EQ(check(kToken, ""), TokenCheck::Rejected);
  }
  EXPECT_EQ(token.current(start), kToken);
  // Peer "b" is refused and not rate limited, so failures are counted for each peer. It is only
  // the fourth failure that the token counts, well below ten.
  EXPECT_EQ(check("wrong", "b"), TokenCheck::Rejected);
  // A new issue also clears the failures of "a", even though the token's text is the same.
  token.issue(start, kId);
  EXPECT_EQ(check(kToken), TokenCheck::Accepted);
}

TEST_F(Token, TheTenthFailureWithdrawsIt) {
  // Ten peers fail once each, so none reaches its own limit of three and only the token's total
  // can withdraw it.
  for (int peer = 0; peer < 10; ++peer) {
    EXPECT_TRUE(token.current(start));
    EXPECT_EQ(check(std::string(32, '0'), std::to_string(peer)), TokenCheck::Rejected);
  }
  EXPECT_EQ(check(kToken), TokenCheck::Rejected);
}

Nonce filled(std::uint8_t byte) {
  Nonce bytes;
  bytes.fill(byte);
  return bytes;
}

// The expected values were computed with Python's hashlib.
TEST(PairingCode, MatchesKnownAnswersAndKeepsLeadingZeros) {
  const EndpointId viewer{filled(1)};
  const EndpointId host{filled(2)};
  EXPECT_EQ(to_hex(pair_commitment(viewer, filled(3))),
            "3a223cdcf00d4b78e4e65a13dd778e1b8e8ffac8f603444a8e0e4e8cde9fc626");
  // The two calls differ only in the last nonce. The code is text, since a number would lose the
  // zero before 50652.
  EXPECT_EQ(pair_code(viewer, host, filled(3), filled(4)), "050652");
  EXPECT_EQ(pair_code(viewer, host, filled(3), filled(5)), "485125");
}

TEST(LimitTable, CountsEveryKeyOrNoneAndNeverBelowZero) {
  const LimitKey address = LimitKey::address(*IpAddress::parse("10.0.0.1"));
  const Limit limits[] = {{LimitKey::all(), 10}, {address, 2}};
  const LimitKey keys[] = {LimitKey::all(), address};
  LimitTable table;
  EXPECT_TRUE(table.try_acquire(limits));
  EXPECT_TRUE(table.try_acquire(limits));
  EXPECT_FALSE(table.try_acquire(limits));
  // The address refused the third try at its limit of 2, so the total must stay at 2 and not count
  // a try that failed.
  EXPECT_EQ(table.count(LimitKey::all()), 2U);
  EXPECT_EQ(table.count(LimitKey::unadmitted()), 0U);
  // The IPv4-mapped form is a key of its own and does not share the count of 10.0.0.1.
  EXPECT_EQ(table.count(LimitKey::address(*IpAddress::parse("::ffff:10.0.0.1"))), 0U);

  // Three releases against a count of 2: the third must stop at zero, as an unsigned count that
  // wrapped round would refuse the next try.
  for (int i = 0; i < 3; ++i) table.release_address_counts(keys);
  EXPECT_EQ(table.count(address), 0U);
  EXPECT_TRUE(table.try_acquire(limits));
}

}  // namespace
}  // namespace velmorak::proto
