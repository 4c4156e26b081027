/*
 * Checks small value types and conversions at their edges: text encodings, hex, IP and socket
 * addresses, and time stamps. Each test gives literals to a function and compares the result, and
 * refused input shows up as an empty or failed result.
 */
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/clock.h"
#include "base/ip_address.h"
#include "base/text.h"

namespace velmorak {
namespace {

TEST(Text, MalformedUtf8IsRefusedAndReplacedWithoutEatingWhatFollows) {
  // A byte that cannot continue a sequence gets its own replacement, so the overlong C0 AF gives
  // two. E2 82 is a sound beginning of a character, so it gives one replacement for both bytes,
  // and the z after it survives.
  const std::pair<std::string_view, std::u32string_view> cases[] = {
      {"\xC0\xAF", U"\uFFFD\uFFFD"},
      {"\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x82z", U"\uFFFDz"},
      {"z\xF0\x9F\x98", U"z\uFFFD"},
  };
  for (const auto& [bytes, replaced] : cases) {
    EXPECT_FALSE(is_valid_utf8(bytes)) << to_hex(bytes_of(bytes));
    EXPECT_TRUE(to_utf32(bytes) == replaced) << to_hex(bytes_of(bytes));
  }
}

TEST(Text, EveryLengthOfCharacterSurvivesUtf16) {
  EXPECT_TRUE(to_utf16("añ€😀") == u"añ€😀");
  EXPECT_EQ(to_utf8(u"añ€😀"), "añ€😀");
  // The z parts the two surrogates, so each is alone and is replaced.
  EXPECT_EQ(to_utf8(u"\xD83Dz\xDE00"), "\uFFFDz\uFFFD");
}

TEST(Text, TrimTakesUnicodeWhiteSpaceFromBothEnds) {
  EXPECT_EQ(trim("\u3000\t a ñ\u00A0\n"), "a ñ");
  EXPECT_EQ(trim(" \u2003"), "");
}

TEST(Hex, TakesOnlyWholePairsOfDigits) {
  EXPECT_EQ(to_hex(*from_hex("00aBFf")), "00abff");
  // Several of these would pass a lenient number parser, which takes signs, spaces and the 0x
  // prefix.
  for (const char* text : {"a", "0g", "-1", "+1", " 1", "0x"}) EXPECT_FALSE(from_hex(text)) << text;
}

TEST(IpAddress, PrefixesAreComparedBitByBitWithinOneFamily) {
  const auto ip = [](const char* text) { return *IpAddress::parse(text); };
  // Ten bits cover the first byte and the top two bits of the second: 127 begins with 01 as 64
  // does, while 128 begins with 10.
  EXPECT_TRUE(ip("100.127.0.1").is_in(ip("100.64.0.0"), 10));
  EXPECT_FALSE(ip("100.128.0.1").is_in(ip("100.64.0.0"), 10));
  // Its first two bytes are 169 and 254, the IPv4 link-local prefix, but the address is IPv6.
  EXPECT_FALSE(ip("a9fe::1").is_link_local());
  EXPECT_EQ(ip("::ffff:192.0.2.7").unmapped(), ip("192.0.2.7"));
}

TEST(SocketAddress, ParsesWhatItPrintsAndNothingElse) {
  for (const char* text : {"192.0.2.1:443", "[2001:db8::1]:0"}) {
    EXPECT_EQ(describe(*SocketAddress::parse(text)), text);
  }
  for (const char* text : {"", "192.0.2.1", "192.0.2.1:", "192.0.2.1:65536", "::1:80", "[:1"}) {
    EXPECT_FALSE(SocketAddress::parse(text)) << text;
  }
}

TEST(WallClock, RoundsDownAndStopsAtTheEpoch) {
  using Time = std::chrono::system_clock::time_point;
  // 1'000'001'900 ns is 1'000'001.9 microseconds, and the fraction is dropped. A time before 1970
  // gives 0, as the unsigned result cannot be negative.
  EXPECT_EQ(unix_time_micros(Time(1'000'001'900ns)), 1'000'001U);
  EXPECT_EQ(unix_time_micros(Time(-1s)), 0U);
}

}  // namespace
}  // namespace velmorak
