/*
 * Tests the update check in two layers. The manifest tests call the parser directly and settle
 * which version, address and JSON form make an offer. The tests over HTTPS run a real client
 * against a local server whose paths select its behaviour, such as a size, a status, a chain of
 * redirects or a slow answer, and compare the outcome as text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "app/update/https_client.h"
#include "app/update/https_server.h"
#include "app/update/trusted_authority.h"
#include "app/update/update_check.h"
#include "base/build_settings.h"

namespace velmorak::app {
namespace {

using testing::HasSubstr;

const std::string kSite{build_settings::kUpdateHost};
const std::string kDownload = "https://" + kSite + "/Fenwiq.zip";

// Asks as version 0.1.4 whether the manifest makes an offer. The arguments go into the JSON
// unescaped, so a backslash in them is read as a JSON escape.
bool is_offer(std::string_view version, std::string_view url) {
  const auto text = fmt::format(R"({{"version":"{}","url":"{}"}})", version, url);
  return parse_manifest(text, "0.1.4").has_value();
}

TEST(Manifest, OffersOnlyANewerVersionOfThreeNumbers) {
  // Parts compare as numbers: 0.1.10 is newer than 0.1.4, and 0.02.0 counts as 0.2.0. The last one
  // has the largest value that 64 bits hold; one more, in the list below, is refused.
  for (const auto version : {"0.1.5", "0.1.10", "0.02.0", "1.0.0", "18446744073709551615.0.0"}) {
    EXPECT_TRUE(is_offer(version, kDownload)) << version;
  }
  for (const auto version : {"0.1.4", "0.0.99", "0.2", "9", "0.1.4.1", "v1.0.0", "+1.0.0", "1..0",
                             "1.0.0-rc1", "1.0.0.", "", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(is_offer(version, kDownload)) << version;
  }
}

TEST(Manifest, OffersOnlyADownloadFromTheUpdateSiteItself) {
  // 443 is the default port of https, so naming it does not change the site.
  EXPECT_TRUE(is_offer("1.0.0", "https://" + kSite + ":443/a"));
  // The four backslashes are two in the string and one after JSON. URL parsers disagree whether
  // the host then is evil.example or what follows the @.
  for (const auto& url : {"http://" + kSite, "https://" + kSite + ":8443/", "https://me@" + kSite,
                          "https://:pw@" + kSite, "https://" + kSite + ".evil.example/",
                          "https://evil.example\\\\@" + kSite, "https://evil.example/" + kSite}) {
    EXPECT_FALSE(is_offer("1.0.0", url)) << url;
  }
}

TEST(Manifest, IsAnObjectOrAPairAndNothingElse) {
  // Puts the download address into the {} of the form; doubled braces become single ones.
  const auto read = [](std::string_view form) {
    return parse_manifest(fmt::format(fmt::runtime(form), kDownload), "0.1.4");
  };
  const Manifest offer{"1.0.0", kDownload};
  // Unknown fields and a trailing space do no harm, unlike the trailing x below.
  EXPECT_EQ(read(R"({{"url":"{}","notes":[1],"version":"1.0.0"}} )"), offer);
  EXPECT_EQ(read(R"(["1.0.0","{}"])"), offer);
  EXPECT_FALSE(read(R"({{"version":"1.0.0","version":"1.0.0","url":"{}"}})"));
  EXPECT_FALSE(read(R"({{"version":1,"url":"{}"}})"));
  EXPECT_FALSE(read(R"(["1.0.0","{}"] x)"));
}

TEST(UpdateCheck, AnEmptyOverrideSwitchesItOff) {
  // No override gives the built-in address, while an empty one gives none at all.
  EXPECT_EQ(default_manifest_url(std::nullopt), "https://" + kSite + "/desktop/latest.json");
  EXPECT_EQ(default_manifest_url("anything"), "anything");
  EXPECT_EQ(default_manifest_url(""), std::nullopt);
}

void site(const std::string& path, const HttpsServer::Write& write) {
  const auto rest = path.substr(path.find('/', 1) + 1);
  const auto redirect = [&](const std::string& to) {
    write(HttpsServer::answer(302, "", "Location: " + to + "\r\n"));
  };
  if (path.starts_with("/size/")) {
    write(HttpsServer::answer(200, std::string(std::stoul(rest), 'x')));
  } else if (path.starts_with("/status/")) {
    write(HttpsServer::answer(std::stoi(rest), ""));
  } else if (path.starts_with("/hops/")) {
    // The target is relative, so "/hops/4" leads to 3, 2, 1 and then "/size/3": four redirects.
    redirect(rest == "1" ? "/size/3" : std::to_string(std::stoi(rest) - 1));
  } else if (path.starts_with("/to/")) {
    redirect(rest);
  } else if (path == "/endless") {
    // Without a Content-Length the body has no announced end, so the client has to count bytes
    // itself. The loop stops when the client hangs up.
    write("HTTP/1.1 200 OK\r\n\r\n");
    while (write(std::string(4096, 'x'))) continue;
  } else if (path.starts_with("/drip/")) {
    write(rest == "body" ? "HTTP/1.1 200 OK\r\n\r\n" : "HTTP/1.1 200 OK\r\nSlow: ");
    // 100 steps of 30 ms make about 3 s, well beyond the client's 500 ms, yet no single pause is
    // long.
    for (int i = 0; i < 100 && write("x"); ++i) std::this_thread::sleep_for(30ms);
    write("\r\n\r\n");
  } else {
    write(HttpsServer::answer(200, "\xFF"));
  }
}

class UpdateCheckOverHttps : public testing::Test {
 protected:
  std::string outcome(const std::string& url) {
    const auto text = check_for_update(*client_, url);
    return text ? fmt::format("{} bytes", text->size()) : text.error().text;
  }

  // Declared before the client, so that trusted_authority() has set up the trust before the client
  // is made.
  const HttpsServer server_{trusted_authority().issue(), site};
  const std::unique_ptr<HttpsClient> client_ = make_https_client().value();
};

TEST_F(UpdateCheckOverHttps, KeepsToTheLimitsOfSizeStatusAndRedirects) {
  // 65536 bytes are exactly 64 KiB and still pass. Four redirects are followed and a fifth is not,
  // and another port or scheme on the same host counts as another site.
  const std::pair<const char*, const char*> cases[] = {
      {"/size/65536", "65536 bytes"},
      {"/size/65537", "the manifest is over 64 KiB"},
      {"/endless", "the manifest is over 64 KiB"},
      {"/binary", "UTF-8"},
      {"/status/204", "0 bytes"},
      {"/status/404", "404"},
      {"/status/503", "503"},
      {"/hops/4", "3 bytes"},
      {"/hops/5", "a redirect to another site"},
      {"/to/https://localhost:1/size/3", "a redirect to another site"},
      {"/to/https://elsewhere.example/", "a redirect to another site"},
      {"/to/http://localhost/size/3", "a redirect to another site"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_THAT(outcome(server_.url(path)), HasSubstr(expected)) << path;
  }
  // An absolute redirect is fine as long as it stays on the same host and port.
  EXPECT_EQ(outcome(server_.url("/to/" + server_.url("/size/3"))), "3 bytes");
  EXPECT_THAT(outcome("http://localhost/size/3"), HasSubstr("is not an https URL"));
}

TEST_F(UpdateCheckOverHttps, RefusesACertificateThatDoesNotProveTheSite) {
  // One certificate comes from an authority that is not trusted, one carries the wrong name, and
  // one has already expired.
  for (const auto& certificate :
       {test::TestAuthority().issue(), trusted_authority().issue({.names = {"elsewhere.example"}}),
        trusted_authority().issue({.lifetime = -1h})}) {
    const HttpsServer impostor(certificate, site);
    EXPECT_THAT(outcome(impostor.url("/size/3")), HasSubstr("certificate"));
  }
}

// Bytes keep arriving, so a timeout per read would never fire; the deadline has to cover the whole
// exchange, headers included.
TEST_F(UpdateCheckOverHttps, TheTimeLimitAlsoStopsAServerThatKeepsDripping) {
  for (const auto path : {"/drip/header", "/drip/body"}) {
    EXPECT_FALSE(client_->get(*Url::parse(server_.url(path)), Clock::now() + 500ms, 1000)) << path;
  }
}

}  // namespace
}  // namespace velmorak::app
