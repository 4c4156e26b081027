#include <gmock/gmock.h>

#include "app/app_harness.h"
#include "app/fixture.h"
#include "proto/ticket.h"

namespace velmorak::app {
namespace {

using testing::_;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
namespace output = viewer::output;

struct Host {
  explicit Host(std::uint8_t seed) : address{.id = p2p::SecretKey({seed}).id()} {}

  proto::EndpointAddr address;
  std::string key = describe(address.id);
  std::string ticket = proto::format_ticket(address);
  std::string token = std::string(32, 'a');
  std::string link = proto::build_pairing_link({.ticket = ticket, .name = "Desk", .token = token});
  std::string invite = R"({"s":"invite","id":1,"link":")" + link + "\"}";
};

class App : public AppTest {
 protected:
  void start_paired() {
    ASSERT_TRUE(viewer::add_paired_host(folder_.path(), {"Desk", desk_.key, desk_.ticket}));
    start();
  }

  ScriptedSession start_connected() {
    start_paired();
    return connect(desk_.key);
  }

  const Host desk_{1};
  const Host other_{2};
};

TEST_F(App, PairsByALinkThatIsThenUsedUp) {
  start();
  page_says(desk_.invite);
  EXPECT_THAT(page_heard(), ElementsAre(AllOf(HasSubstr(proto::format_fingerprint(desk_.key)),
                                              Not(HasSubstr(desk_.token)))));

  auto session = connect(desk_.key, R"(,"pair":true)");
  EXPECT_EQ(session.options.host, desk_.address);
  EXPECT_EQ(session.options.link_token, desk_.token);
  report(session, output::Paired{"Desk", desk_.ticket});
  EXPECT_THAT(page_heard(), ElementsAre(HasSubstr(R"("paired":[{"key":")" + desk_.key)));

  const auto again = connect(desk_.key, R"(,"pair":true)");
  EXPECT_EQ(again.options.link_token, std::nullopt);
  EXPECT_EQ(again.options.secret_key.id(), session.options.secret_key.id());
  EXPECT_FALSE(log_.contains(desk_.token));
}

TEST_F(App, AnInviteServesOnlyItsOwnHostAndOnlyOnceConfirmed) {
  start_paired();
  page_says(other_.invite);
  EXPECT_EQ(connect(desk_.key, R"(,"pair":true)").options.link_token, std::nullopt);

  page_heard();
  page_says(R"({"s":"connect","name":"Other","key":")" + other_.key + "\"}");
  EXPECT_THAT(page_heard(),
              ElementsAre(R"({"s":"failed","kind":"unreachable",)"
                          R"("detail":"This PC hasn’t paired with that computer."})"));
}

TEST_F(App, PairsByCodeOnlyWithAnUnpairedHostThatOffersIt) {
  start_paired();
  app_->on_app_event(event::LanHosts{{{other_.key, "Other", false}}});
  page_says(R"({"s":"connect","name":"Other","request":true,"key":")" + other_.key + "\"}");
  EXPECT_THAT(page_heard(),
              ElementsAre(HasSubstr(R"("name":"Other")"), HasSubstr("hasn’t paired")));

  app_->on_app_event(event::LanHosts{{{other_.key, "Other", true}, {desk_.key, "Desk", true}}});
  const auto known = connect(desk_.key, R"(,"request":true)");
  EXPECT_FALSE(known.options.by_request);
  auto session = connect(other_.key, R"(,"request":true)");
  EXPECT_TRUE(session.options.by_request);

  report(session, output::PairCode{"012345"});
  EXPECT_EQ(page_heard().back(), R"({"s":"paircode","code":"012345"})");
  page_says(R"({"s":"confirmpaircode"})");
  EXPECT_THAT(session.take_commands(), ElementsAre("confirm"));
}

TEST_F(App, OffersNoHostOnThisPcYetPairsItByItsLink) {
  start();
  app_->on_app_event(
      event::LanHosts{{{desk_.key, "Laptop", true, true}, {other_.key, "Laptop", true}}});
  EXPECT_THAT(page_heard(), ElementsAre(R"({"s":"hosts","paired":[],"nearby":[{"key":")" +
                                        other_.key + R"(","name":"Laptop","pair":true}]})"));
  page_says(R"({"s":"connect","name":"Laptop","request":true,"key":")" + desk_.key + "\"}");
  EXPECT_THAT(page_heard(), ElementsAre(HasSubstr("hasn’t paired")));

  page_says(desk_.invite);
  page_heard();
  auto session = connect(desk_.key, R"(,"pair":true)");
  EXPECT_EQ(session.options.link_token, desk_.token);
  report(session, output::Paired{"Desk", desk_.ticket});
  EXPECT_THAT(page_heard(), ElementsAre(HasSubstr(R"("nearby":[{"key":")" + desk_.key)));
}

TEST_F(App, LinksComeFromThePageTheClipboardOrASecondStart) {
  start();
  page_says(R"({"s":"invite","id":1,"link":"fenwiq://pair?ticket=x"})");
  page_says(R"({"s":"invite","id":2})");
  clipboard_ = " " + desk_.link + "\r\n";
  page_says(R"({"s":"invite","id":3})");
  EXPECT_THAT(page_heard(),
              ElementsAre(R"({"s":"invite","id":1,"error":"link"})",
                          R"({"s":"invite","id":2,"error":"clipboard"})", HasSubstr(desk_.key)));

  view_.in_front = false;
  app_->on_app_event(event::SecondStart{other_.link});
  app_->on_app_event(event::SecondStart{});
  EXPECT_TRUE(view_.in_front);
  page_says(R"({"s":"launch","id":4})");
  page_says(R"({"s":"launch","id":5})");
  EXPECT_THAT(page_heard(), ElementsAre(R"({"s":"launched"})", HasSubstr(other_.key),
                                        R"({"s":"invite","id":5,"error":null})"));
}

TEST_F(App, RenamingAndForgettingReachTheFile) {
  auto session = start_connected();
  report(session, output::HostName{"Desk"});
  EXPECT_THAT(page_heard(), ElementsAre(HasSubstr("secure")));
  report(session, output::HostName{"Study"});
  EXPECT_THAT(page_heard(), ElementsAre(HasSubstr(R"("name":"Study")"), _));
  EXPECT_THAT(viewer::load_paired_hosts_or_none(folder_.path()),
              ElementsAre(viewer::PairedHost{"Study", desk_.key, desk_.ticket}));

  page_says(R"({"s":"forget","key":")" + desk_.key + "\"}");
  EXPECT_THAT(page_heard(), ElementsAre(R"({"s":"hosts","paired":[],"nearby":[]})"));
  EXPECT_THAT(viewer::load_paired_hosts_or_none(folder_.path()), IsEmpty());
}

TEST_F(App, AReplacedSessionIsClosedAndNoLongerHeard) {
  auto first = start_connected();
  report(first, output::HostOs{proto::Os::Windows});
  auto second = connect(desk_.key);
  EXPECT_THAT(first.take_commands(), ElementsAre("closed"));

  using enum viewer::SessionError::Kind;
  report(first, output::Notice{"late"});
  end(first, std::unexpected(viewer::SessionError{StoppedAnswering}));
  EXPECT_THAT(page_heard(), IsEmpty());

  report(second, output::HostOs{proto::Os::Windows});
  end(second, std::unexpected(viewer::SessionError{TakenOver, "iPad"}));
  EXPECT_THAT(page_heard(), ElementsAre(HasSubstr(R"("kind":"replaced")")));
  EXPECT_EQ(keyboard_.hook, nullptr);
}

TEST_F(App, PassesInputOnButNotTheDisplayThatIsShownAlready) {
  auto session = start_connected();
  report(session, output::Displays{{}, 1});
  page_sends(proto::SelectDisplay{1});
  page_sends(proto::SelectDisplay{2});
  page_sends(proto::Ping{});
  page_sends(proto::PointerMove{});
  page_says(R"({"s":"close"})");
  EXPECT_THAT(session.take_commands(), ElementsAre("display 2", "PointerMove", "closed"));
}

TEST_F(App, TheHookTakesOverTheKeysAndReleasesThoseThatThePageHeld) {
  auto session = start_connected();
  for (const proto::Key key : {proto::Key{4, true}, {5, true}, {225, true}, {5, false}}) {
    page_sends(key);
  }
  session.take_commands();
  report(session, output::HostOs{proto::Os::Windows});
  keyboard_.hook->sink({6, true});
  page_sends(proto::Key{4, false});
  EXPECT_THAT(session.take_commands(), ElementsAre("up 4", "up 225", "down 6"));

  report(session, output::HostOs{proto::Os::Windows});
  report(session, output::HostOs{proto::Os::MacOs});
  EXPECT_THAT(keyboard_.started_for, ElementsAre(proto::Os::Windows, proto::Os::MacOs));
}

TEST_F(App, ADroppedHookIsRestartedOnceAndThenThePagesKeysGo) {
  auto session = start_connected();
  report(session, output::HostOs{proto::Os::Windows});

  // None of these says anything about the hook.
  page_sends(proto::Key{224, true});
  view_.in_front = false;
  page_sends(proto::Key{4, true});
  view_.in_front = true;
  keyboard_.capturing = false;
  page_sends(proto::Key{4, true});
  keyboard_.capturing = true;
  // Keys that the hook lets through, as Windows numbers the Korean keys: Hangul and Hanja.
  for (const std::uint16_t korean : {0x90, 0x91, 0x90, 0x91}) page_sends(proto::Key{korean, true});
  EXPECT_EQ(keyboard_.started_for.size(), 1U);

  page_sends(proto::Key{5, true});
  EXPECT_EQ(keyboard_.started_for.size(), 2U);
  page_sends(proto::Key{6, true});
  report(session, output::HostOs{proto::Os::MacOs});
  EXPECT_EQ(keyboard_.hook, nullptr);
  page_sends(proto::Key{7, true});
  EXPECT_THAT(session.take_commands(), ElementsAre("down 7"));
}

TEST_F(App, WithoutAHookThePagesKeysGo) {
  keyboard_.refuses = true;
  auto session = start_connected();
  report(session, output::HostOs{proto::Os::Windows});
  page_sends(proto::Key{4, true});
  EXPECT_THAT(session.take_commands(), ElementsAre("down 4"));
  EXPECT_TRUE(log_.contains("keys stay on this PC: the keyboard hook failed: refused"));
}

TEST_F(App, VideoStopsForAFrozenPageAndAKeyFrameIsAskedForWhenItIsBack) {
  auto session = start_connected();
  report(session, output::VideoFrame{7, {1, 2, 3}});
  EXPECT_THAT(page_heard(), ElementsAre(AllOf(StartsWith(R"({"t":7,"p":)"),
                                              testing::EndsWith(R"(,"d":"AQID"})"))));
  report(session, output::VideoFrame{8, Bytes(PageBacklog::kVideoLimit)});
  report(session, output::VideoFrame{9, {1}});
  const auto heard = page_heard();
  ASSERT_THAT(heard, ElementsAre(StartsWith(R"({"t":8,)"), StartsWith(R"({"mark":)")));

  page_says(fmt::format("taken {}", std::stoull(heard[1].substr(heard[1].find(':') + 1))));
  EXPECT_THAT(session.take_commands(), ElementsAre("RequestKeyframe"));
  page_says("keyframe");
  EXPECT_THAT(session.take_commands(), ElementsAre("RequestKeyframe"));
}

TEST_F(App, AHostCannotPileUpMessagesForAFrozenPageWhichStillHearsOfTheEnd) {
  auto session = start_connected();
  report(session, output::VideoFrame{7, Bytes(PageBacklog::kVideoLimit)});
  page_heard();
  constexpr std::size_t kNotices = PageBacklog::kVideoLimit / 1024;
  for (std::size_t i = 0; i < kNotices; ++i) report(session, output::Notice{"again"});
  EXPECT_LT(page_heard().size(), kNotices);

  end(session, std::unexpected(viewer::SessionError{viewer::SessionError::Kind::StoppedAnswering}));
  EXPECT_THAT(page_heard(), ElementsAre(StartsWith(R"({"s":"failed","kind":"lost")")));
}

TEST_F(App, OnlyAnAllowedNavigationEndsTheSession) {
  auto session = start_connected();
  app_->on_app_event(event::Navigation{"https://elsewhere.example/", false});
  EXPECT_THAT(session.take_commands(), IsEmpty());

  for (int i = 0; i < 2; ++i) app_->on_app_event(event::Navigation{std::string(kPageOrigin), true});
  EXPECT_THAT(session.take_commands(), ElementsAre("closed"));
  EXPECT_THAT(page_heard(),
              ElementsAre(R"({"s":"failed","kind":"closed","detail":"The page went away."})"));
}

TEST_F(App, ClosingTheWindowEndsTheSessionAndExitsEvenIfThatHangs) {
  auto session = start_connected();
  report(session, output::HostOs{proto::Os::Windows});
  app_->on_app_event(event::CloseRequested{});
  EXPECT_THAT(session.take_commands(), ElementsAre("closed"));
  EXPECT_EQ(exit_code_, 0);
}

TEST_F(App, AnswersTheSmallRequests) {
  start();
  page_says(R"({"s":"update"})");
  app_->on_app_event(event::UpdateAvailable{{"1.0.0", "a"}});
  app_->on_app_event(event::UpdateAvailable{{"2.0.0", "b"}});
  page_says(R"({"s":"update"})");
  const auto newest = R"({"s":"update","version":"2.0.0","url":"b"})";
  EXPECT_THAT(page_heard(), ElementsAre(HasSubstr("1.0.0"), newest, newest));

  page_says(R"({"s":"fullscreen"})");
  page_says(R"({"s":"fullscreen"})");
  page_says("ready");
  page_says(R"({"s":"openpairing","id":3})");
  handle_next_event();
  EXPECT_THAT(page_heard(),
              ElementsAre(R"({"s":"fullscreen","on":true})", R"({"s":"fullscreen","on":false})",
                          StartsWith(R"({"ping":)"), R"({"s":"openpairing","id":3,"ok":true})"));
}

TEST_F(App, AnErrorOfThePageFailsADevelopmentRun) {
  start();
  page_says("error x is not defined");
  EXPECT_EQ(exit_code_, 1);
  EXPECT_TRUE(log_.contains("ERROR velmorak_app::app: page: x is not defined"));
}

TEST_F(App, AFixtureWithoutAFilePairsButHasNoPicture) {
  start({fixture_hosts(true)});
  const auto connect = R"({"s":"connect","name":"Desk","pair":true,"key":")" + desk_.key + "\"}";
  const auto no_picture = HasSubstr("--fixture without --play has no picture.");
  page_says(connect);
  EXPECT_THAT(page_heard(), ElementsAre(no_picture));

  page_says(desk_.invite);
  page_says(connect);
  const auto heard = page_heard();
  EXPECT_THAT(heard, AllOf(Contains(HasSubstr("approve")), Contains(HasSubstr("admitted")),
                           Contains(HasSubstr(R"("paired":[{"key":")" + desk_.key))));
  EXPECT_THAT(heard.back(), no_picture);
}

TEST_F(App, AFixturePlaysItsFileInALoop) {
  start({.hosts = fixture_hosts(false), .play_units = std::vector<Bytes>{{1}, {2}}});
  page_says(R"({"s":"connect","name":"Desk","key":"k"})");
  page_heard();
  for (int i = 0; i < 3; ++i) handle_next_event();
  EXPECT_THAT(page_heard(), ElementsAre(HasSubstr("AQ=="), HasSubstr("Ag=="), HasSubstr("AQ==")));

  keyboard_.hook->sink({4, true});
  page_sends(proto::Key{5, true});
  EXPECT_TRUE(log_.contains("keys: to the host Key { code: 4"));
  EXPECT_TRUE(log_.contains("page: kept from the host Key { code: 5"));
}

}  // namespace
}  // namespace velmorak::app
