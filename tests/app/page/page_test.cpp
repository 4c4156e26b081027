/*
 * Checks the border between the web page and the native program in both directions. What the page
 * sends is parsed as a request or decoded as an input frame, and anything unexpected has to be
 * refused. What goes back is checked as exact JSON, as the admission of video under a backlog, and
 * as served assets. The tests share no state; those of PageState and PageBacklog feed one object a
 * sequence of calls, so the order of their lines matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/page/asset_server.h"
#include "app/page/handlers.h"
#include "app/page/page_backlog.h"
#include "app/page/page_events.h"
#include "app/page/page_state.h"
#include "app/page/request.h"
#include "base/base64.h"
#include "proto/frame.h"

namespace velmorak::app {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
namespace output = viewer::output;

// Gives the base64 text that decode_page_frame() reads and that PageState puts into its message
// events. A message that cannot be encoded fails the test at value().
std::string frame_of(const proto::Message& message) {
  return to_base64(proto::encode_message(message).value());
}

TEST(PageRequest, FieldsComeInAnyOrderAndUnknownOnesAreSkipped) {
  const auto connect =
      std::get<request::Connect>(parse_request(R"({"name":"n","key":"k","s":"connect"})").value());
  // The two flags were left out of the request and come out as false.
  EXPECT_EQ(std::tuple(connect.key, connect.name, connect.pair, connect.request),
            std::tuple("k", "n", false, false));

  // The id is 2^64 - 1. A parser that went through double would round it to 2^64, so this shows
  // that integers keep their full 64 bits. A null link counts as no link.
  const auto invite = std::get<request::Invite>(
      parse_request(R"({"s":"invite","id":18446744073709551615,"link":null,"x":{}})").value());
  EXPECT_EQ(invite.id, UINT64_MAX);
  EXPECT_FALSE(invite.link);

  // A close request has no use for an id, so even one of the wrong type is skipped like an unknown
  // field.
  EXPECT_TRUE(std::holds_alternative<request::Close>(*parse_request(R"({"s":"close","id":[]})")));
  EXPECT_TRUE(parse_request(R"({"s":"viewport","x":0,"y":-1,"w":2.5,"h":1e3})"));
}

// Covers text that is not JSON, a wrong top-level type, trailing text, a repeated key, and missing
// or mistyped fields. Null is no substitute for a flag, although it is one for an invite's link,
// and 1.0 is no integer id.
TEST(PageRequest, AnythingMalformedIsNoRequest) {
  for (const auto body :
       {"", "ready", R"(["close"])", R"({})", R"({"s":"Close"})", R"({"s":1})",
        R"({"s":"close"} x)", R"({"s":"connect","key":"k","key":"k","name":"n"})",
        R"({"s":"connect","key":"k","name":"n","pair":null})", R"({"s":"invite"})",
        R"({"s":"invite","id":-1})", R"({"s":"launch","id":1.0})", R"({"s":"launch","id":"1"})",
        R"({"s":"viewport","x":0,"y":0,"w":0})"}) {
    EXPECT_FALSE(parse_request(body)) << body;
  }
}

TEST(SendFilter, LetsOnlyInputAndTheChoiceOfDisplayThrough) {
  using namespace proto;
  for (const Message& message :
       std::vector<Message>{SelectDisplay{2}, PointerMove{0.5F, 1}, PointerButton{}, Scroll{},
                            Key{4, true}, Text{"ñ"}, Action::Spotlight, KeyboardLayout{"es"}}) {
    // The decoded message has to equal the one that was encoded, so the filter passes contents on
    // unchanged.
    EXPECT_EQ(decode_page_frame(frame_of(message)), message);
  }
  for (const Message& message :
       std::vector<Message>{Hello{}, Ping{}, Pair{}, PairNonce{}, RequestKeyframe{}, Pen{}}) {
    EXPECT_EQ(decode_page_frame(frame_of(message)).error().text,
              fmt::format("not the page's to send: {}", type_name(message)));
  }

  // Base64 without its padding is refused. Should the frame have no '=', substr() would keep the
  // whole text and the expectation would fail, so the check cannot pass by accident.
  const std::string padded = frame_of(PointerMove{});
  EXPECT_FALSE(decode_page_frame(padded.substr(0, padded.find('='))));
  EXPECT_FALSE(decode_page_frame(to_base64(Bytes{3, 4, 0, 0, 0, 1, 0, 0})));
}

// In the raw strings below, the backslashes are part of the JSON: the quote and the line feed of
// the name must arrive escaped. The byte 0xFF is not valid UTF-8 and becomes U+FFFD.
TEST(PageEvents, HostileNamesStayInsideTheirStrings) {
  const std::vector<HostEntry> paired{{"k", "\"},alert(1)//\n"}};
  const std::vector<HostEntry> nearby{{"n", "\xFF", true}};
  EXPECT_EQ(hosts_event_json(paired, nearby),
            R"({"s":"hosts","paired":[{"key":"k","name":"\"},alert(1)//\n"}],)"
            R"("nearby":[{"key":"n","name":"�","pair":true}]})");
}

TEST(PageState, AdmissionIsToldOnceAndOnlyPairingHasTheApproveStep) {
  const Instant now;
  EXPECT_THAT(PageState(false, now).session_event_to_page(output::HostName{"Desk"}, now),
              ElementsAre(R"({"s":"step","step":"secure"})"));

  PageState state(true, now);
  EXPECT_THAT(state.session_event_to_page(output::HostName{"Desk"}, now),
              ElementsAre(HasSubstr("secure"), R"({"s":"step","step":"approve"})"));
  const output::Displays displays{{{.id = 7}}, 7};
  const auto list = R"({"s":"message","b":")" + frame_of(proto::DisplayList{displays.list}) + "\"}";
  // The first list of displays is what proves admission, and the event repeats the host name that
  // came earlier. A second list is passed on alone, without announcing admission again.
  EXPECT_THAT(state.session_event_to_page(displays, now),
              ElementsAre(R"({"s":"admitted","hostName":"Desk"})", R"({"s":"step","step":"video"})",
                          R"({"s":"video"})", list));
  EXPECT_THAT(state.session_event_to_page(displays, now), ElementsAre(list));
}

TEST(PageState, StatisticsCoverTheTimeBetweenTwoRoundTrips) {
  const Instant start;
  PageState state(false, start);
  EXPECT_THAT(state.session_event_to_page(output::VideoFrame{{}, Bytes(2'500'000)}, start),
              IsEmpty());
  EXPECT_THAT(state.session_event_to_page(output::FramesLost{3}, start), IsEmpty());
  // 2,500,000 bytes are 20,000,000 bits, which over 2 s makes 10.0 Mbit/s. The round trip goes in
  // as 1500 microseconds and comes out as 1.5 ms.
  EXPECT_THAT(state.session_event_to_page(output::Rtt{1500}, start + 2s),
              ElementsAre(R"({"s":"stats","stats":{"rtt":1.5,"mbps":10.0,"framesDropped":3}})"));
  // No time has passed since the last report, so there is no rate to give and mbps is null instead
  // of a division by zero. The count of lost frames has started again at 0.
  EXPECT_THAT(state.session_event_to_page(output::Rtt{2000}, start + 2s),
              ElementsAre(R"({"s":"stats","stats":{"rtt":2.0,"mbps":null,"framesDropped":0}})"));
}

TEST(PageState, EachSessionErrorHasItsKindOfFailure) {
  using enum viewer::SessionError::Kind;
  // The columns are the error, whether the session was pairing, the expected kind, and a second
  // piece of the JSON. Closed has three meanings: after admission it is an ordinary end, before it
  // a bad code when pairing and a refusal otherwise.
  const std::tuple<viewer::SessionError, bool, const char*, const char*> cases[] = {
      {{Unreachable}, false, R"("kind":"unreachable")", R"("step":null)"},
      {{WrongHost}, false, R"("kind":"untrusted")", R"("step":null)"},
      {{Version}, false, R"("kind":"version")", R"("step":"secure")"},
      {{.kind = Closed, .admitted = true}, true, R"("kind":"closed")", R"("step":null)"},
      {{Closed}, true, R"("kind":"badCode")", R"("step":null)"},
      {{Closed}, false, R"("kind":"refused")", R"("step":null)"},
      {{TakenOver, "iPad"}, false, R"("kind":"replaced","by":"iPad")", R"(that computer."})"},
      {{StoppedAnswering}, false, R"("kind":"lost")", R"("step":null)"},
      {{Unreadable}, false, R"("kind":"lost")", R"("step":null)"},
  };
  for (const auto& [error, pairing, kind, ending] : cases) {
    EXPECT_THAT(PageState(pairing, {}).failed_event_json(error),
                AllOf(HasSubstr(kind), HasSubstr(ending), HasSubstr(describe(error))));
  }
}

TEST(PageBacklog, AFrozenPageGetsNoMoreVideoUntilItHasCaughtUpAndAKeyFrameComes) {
  const Bytes key_frame{0, 0, 0, 1, 0x67, 1, 0, 0, 0, 1, 0x65, 1};
  const Bytes delta_frame{0, 0, 0, 1, 0x41, 1};
  PageBacklog backlog;
  std::vector<std::uint64_t> marks;
  // Posts 1 MiB at a time until video is refused. The cap of 1000 ends the loop even if the
  // backlog never fills.
  while (backlog.admit_video(delta_frame) && marks.size() < 1000) {
    marks.push_back(backlog.posted(1 << 20).value());
  }
  // An assertion, because the lines below index into marks.
  ASSERT_EQ(marks.size(), PageBacklog::kVideoLimit >> 20);

  // Two posts taken are too few to count as caught up, so even a key frame has to wait.
  EXPECT_FALSE(backlog.taken(marks[1]));
  EXPECT_FALSE(backlog.admit_video(key_frame));

  // Catching up does not require an empty backlog: the last post, 1 MiB, is still outstanding
  // here.
  EXPECT_TRUE(backlog.taken(marks[marks.size() - 2]));
  // Neither a mark beyond those handed out nor one before them may disturb the state.
  for (const std::uint64_t odd : {std::uint64_t{UINT64_MAX}, std::uint64_t{0}}) {
    EXPECT_FALSE(backlog.taken(odd));
  }
  // The page missed frames while it was frozen, and a delta frame builds on earlier ones. A key
  // frame has to come first; after it, deltas pass again.
  EXPECT_FALSE(backlog.admit_video(delta_frame));
  EXPECT_TRUE(backlog.admit_video(key_frame));
  EXPECT_TRUE(backlog.admit_video(delta_frame));
}

TEST(AssetServer, ServesExactNamesWithTheirTypesAndNothingElse) {
  const std::string origin = "https://velmorak.localhost";
  // The query and the fragment play no part in the lookup: "/?a=/app.js" is still the start page.
  const std::pair<const char*, std::string_view> found[] = {
      {"", "text/html; charset=utf-8"},
      {"/?a=/app.js", "text/html; charset=utf-8"},
      {"/index.html?version=0.1.4#x", "text/html; charset=utf-8"},
      {"///app.js", "text/javascript; charset=utf-8"},
      {"/session.js", "text/javascript"},
      {"/ui/ui.css", "text/css; charset=utf-8"},
      {"/ui/icon.svg", "image/svg+xml"},
      {"/ui/icon-32.png", "image/png"},
      {"/ui/LICENSE-lucide.txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [path, type] : found) {
    const auto response = serve_asset(origin + path);
    EXPECT_EQ(std::pair(response.status, response.content_type), std::pair(200, type)) << path;
  }
  // A PNG closes with its IEND chunk, so this tells a whole body from one that was cut short.
  EXPECT_TRUE(serve_asset(origin + "/ui/icon-32.png").body.ends_with("IEND\xAE\x42\x60\x82"));

  // Names are compared as they stand: case is not folded, %2D is not decoded, and ".." is not
  // resolved.
  for (const auto path : {"//session.js", "/UI/UI.CSS", "/ui/icon%2D32.png", "/ui//ui.css",
                          "/ui/../app.js", "/dev/latency-probe.js"}) {
    const auto response = serve_asset(origin + path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_TRUE(response.content_type.empty() && response.body.empty());
  }
}

TEST(PageHandlers, OnlyThePageItselfIsHeardOrShownAndOnlyHttpsLinksOpen) {
  std::vector<std::string> heard;
  std::vector<std::string> opened;
  const auto handlers = page_handlers(
      [&](UserEvent event) {
        if (auto* message = std::get_if<event::PageMessage>(&event)) heard.push_back(message->body);
        return true;
      },
      Clock::now(), [&](std::string_view url) { opened.emplace_back(url); });

  const std::string page = "https://velmorak.localhost/index.html?version=1";
  for (const std::string url :
       {page.c_str(), "https://velmorak.localhost", "https://VELMORAK.localhost/",
        "http://velmorak.localhost/", "https://velmorak.localhost.evil.example/", "about:blank"}) {
    // The same text serves as source and as body, so heard shows which sources were accepted.
    handlers.on_ipc_message(url, url);
    EXPECT_EQ(handlers.on_navigation(url), url == page) << url;
  }
  EXPECT_THAT(heard, ElementsAre(page));

  for (const auto url : {"http://a.example/", "file:///x.exe", "HTTPS://a", "https://a.example/"}) {
    handlers.on_new_window(url);
  }
  EXPECT_THAT(opened, ElementsAre("https://a.example/"));
}

}  // namespace
}  // namespace velmorak::app
