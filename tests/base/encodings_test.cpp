/*
 * Feeds tables of text to the Base64 codec and the URL parser and compares each answer with a
 * literal. A URL row has one column for the outcome, which holds either the normalised text or the
 * error text, so a refusal for the wrong reason fails too. The later URL tests take a parsed URL
 * apart and resolve references against a base.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "base/base64.h"
#include "base/url.h"

namespace velmorak {
namespace {

TEST(Base64, PadsEveryLengthAndReadsItBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {{"", ""},
                                                                 {"f", "Zg=="},
                                                                 {"fo", "Zm8="},
                                                                 {"foobar", "Zm9vYmFy"},
                                                                 {"\xFB\xFF\xBF\xFF", "+/+//w=="}};
  for (const auto& [plain, encoded] : cases) {
    // Starting from a non-empty string shows that append_base64 adds to the text and leaves what
    // is there.
    std::string text = "data:";
    append_base64(text, bytes_of(plain));
    EXPECT_EQ(text, "data:" + std::string(encoded));
    EXPECT_EQ(from_base64(encoded), to_bytes(bytes_of(plain)));
  }
  // 256 is 85 groups of three and one byte over, so this covers each byte value and a padded end.
  Bytes every_byte(256);
  std::iota(every_byte.begin(), every_byte.end(), 0);
  EXPECT_EQ(from_base64(to_base64(every_byte)), every_byte);
}

TEST(Base64, RefusesAllButTheCanonicalForm) {
  // "Zh==" would give the same byte as "Zg==", but h is 33, which sets a bit that no byte uses.
  // "Zm9=" differs from "Zm8=" in the same way.
  for (const auto* bad :
       {"Zg", "Zg=", "Zh==", "Zm9=", "Z===", "====", "Zg==Zg==", "Zm9\n", "-_-_"}) {
    EXPECT_FALSE(from_base64(bad)) << bad;
  }
}

TEST(Url, IsNormalisedOrRefused) {
  // 65979 is 65536 + 443, so a port cut to 16 bits would pass for 443. In the row with dots, ".."
  // at the root goes nowhere, the next one takes back the empty segment after "c/" and the last
  // one takes back "d"; the dots in the query stay.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"HTTPS://Relay.Example:443", "https://relay.example/"},
      {"https://@a.example:/Path?Q#F", "https://a.example/Path?Q#F"},
      {"http://a.example:00443?q", "http://a.example:443/?q"},
      {"mailto:a@b.example", "mailto:a@b.example"},
      {"https://a.example:65979/", "invalid port number"},
      {"https:///path", "empty host"},
      {"https://%61.example/", "invalid host"},
      {"https://[::1]x/", "invalid host"},
      {"https://[10.0.0.1]/", "invalid host"},
      {"https://a.example/../b/./c//../d/..?e/..", "https://a.example/b/c/?e/.."},
      {"https://a.example\\@b.example/", "not an absolute URL"},
      {"https://a.example/ b", "not an absolute URL"},
      {"https://a.example:.b.example/", "invalid port number"},
      {"a.example/path", "not an absolute URL"},
  };
  for (const auto& [text, expected] : cases) {
    const auto url = Url::parse(text);
    EXPECT_EQ(url ? url->text : url.error().text, expected);
  }
}

TEST(Url, TellsItsHostFromWhatOnlyLooksLikeOne) {
  // Everything before the @ is a user name and password, however much it looks like a host and
  // port.
  const Url url = Url::parse("https://a.example:443@[::1]:8443/x?y#z").value();
  EXPECT_TRUE(url.has_credentials);
  EXPECT_EQ(url.origin(), "https://[::1]:8443");
  EXPECT_EQ(url.bare_host(), "::1");
  EXPECT_EQ(url.target, "/x?y");
}

TEST(Url, ResolvesRedirects) {
  const Url base = Url::parse("https://a.example/desktop/latest.json").value();
  // The last segment of the base, "latest.json", goes first, and then ".." takes away "desktop".
  EXPECT_EQ(base.resolve("../v2/latest.json").value().text, "https://a.example/v2/latest.json");
  EXPECT_EQ(base.resolve("/x:y?z").value().text, "https://a.example/x:y?z");
  EXPECT_EQ(base.resolve("?v=2").value().text, "https://a.example/desktop/latest.json?v=2");
  EXPECT_EQ(base.resolve("//b.example").value().text, "https://b.example/");
  EXPECT_EQ(base.resolve("http://a.example/").value().port_or_default(), 80);
  // Two backslashes must not pass for the two slashes that name a new host.
  EXPECT_FALSE(base.resolve("\\\\b.example"));
}

}  // namespace
}  // namespace velmorak
