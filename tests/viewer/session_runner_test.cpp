#include <gtest/gtest.h>

#include "proto/pairing_code.h"
#include "proto/pairing_link.h"
#include "proto/ticket.h"
#include "support/log_capture.h"
#include "support/test_viewer.h"
#include "viewer/scripted_host.h"

namespace velmorak::viewer {
namespace {

using namespace proto;
using Then = ScriptedHost::Then;

const Hello kHello{{}, "Office", 14, Role::Host};
const DisplayList kDisplays{{{.id = 1}}};
const std::string kEndedByUser = "no error";

std::string text_of(const std::optional<SessionResult>& end) {
  if (!end) return "still running";
  return *end ? kEndedByUser : describe(end->error());
}

class Runner : public testing::Test {
 protected:
  void connect(ScriptedHost& to) {
    viewer.connect(to.addr());
    ASSERT_TRUE(to.accept());
  }

  void get_admitted(ScriptedHost& by) {
    ASSERT_NO_FATAL_FAILURE(connect(by));
    by.say({kHello, kDisplays});
    ASSERT_TRUE(viewer.next<output::Displays>());
  }

  std::string end() { return text_of(viewer.wait_for_end()); }

  test::LogCapture log;
  ScriptedHost host;
  test::TestViewer viewer{"Laptop"};
};

TEST_F(Runner, PairsByLinkAndCarriesVideoAndPings) {
  const std::string ticket = format_ticket(host.addr());
  const std::string token(32, 'a');
  viewer.pair_by_link(build_pairing_link({ticket, {}, "Office", token}));
  ASSERT_TRUE(host.accept());
  EXPECT_EQ(host.expect<Hello>().value().name, "Laptop");
  EXPECT_EQ(host.expect<Pair>(), Pair{token});

  // More than one read takes, so that a frame is cut.
  const Wallpaper wallpaper{.data = Bytes(200'000, 7)};
  host.say({kHello, Paired{ticket}, kDisplays, wallpaper});
  EXPECT_EQ(viewer.next<output::Paired>(), (output::Paired{"Office", ticket}));
  EXPECT_TRUE(viewer.next<output::Page>() == output::Page{wallpaper});

  const Bytes picture(10'000, 9);
  host.send_datagrams(VideoFrame{{.display_id = 1, .is_keyframe = true}, picture}, 0);
  EXPECT_TRUE(viewer.next<output::VideoFrame>().value().data == picture);

  // The first ping comes with admission, the second with a tick.
  EXPECT_TRUE(host.expect<Ping>());
  const Ping ping = host.expect<Ping>().value();
  host.say({Pong{ping.nonce, ping.sent_micros, 0}});
  EXPECT_TRUE(viewer.next<output::Rtt>());
}

TEST_F(Runner, PairsByCodeWithTheNonceThatItCommittedTo) {
  viewer.pair_by_code(host.addr());
  ASSERT_TRUE(host.accept());
  const Commitment commitment = host.expect<PairRequest>().value().commitment;
  host.say({PairNonce{{1}}});
  const Nonce nonce = host.expect<PairNonce>().value().nonce;
  EXPECT_NE(nonce, Nonce{});
  EXPECT_EQ(pair_commitment(viewer.id(), nonce), commitment);
  EXPECT_EQ(viewer.next<output::PairCode>().value().code,
            pair_code(viewer.id(), host.addr().id, nonce, {1}));

  host.say({kHello, Paired{format_ticket(host.addr())}, kDisplays});
  viewer.confirm_code();
  EXPECT_TRUE(viewer.next<output::Paired>());
  EXPECT_TRUE(host.expect<SelectDisplay>());
}

// The last thing a closing program sends is the release of the keys that are down.
TEST_F(Runner, PassesOnWhatWasSentBeforeItCloses) {
  ASSERT_NO_FATAL_FAILURE(get_admitted(host));
  for (std::uint16_t code = 0; code < 200; ++code) viewer.send(Key{code});
  EXPECT_EQ(text_of(viewer.close()), kEndedByUser);
  for (std::uint16_t code = 0; code < 200; ++code) ASSERT_EQ(host.expect<Key>(), Key{code});
  EXPECT_EQ(host.close_code(), 0U);
}

TEST_F(Runner, TellsBeingShutOutFromASessionThatEnded) {
  for (const Then then : {Then::FinishStream, Then::Close}) {
    ScriptedHost refusing;
    ASSERT_NO_FATAL_FAILURE(connect(refusing));
    refusing.say({kHello}, then);
    EXPECT_EQ(end(),
              "That computer closed the connection without letting this PC in. Pair again with a "
              "new link, or update Fenwiq on it.");

    ScriptedHost leaving;
    ASSERT_NO_FATAL_FAILURE(connect(leaving));
    leaving.say({kDisplays, Notice{"Bye"}}, then);
    EXPECT_EQ(end(), "That computer ended the session.");
    EXPECT_TRUE(viewer.next<output::Notice>());
  }
  EXPECT_EQ(log.count("velmorak_viewer::session: connection ended: "), 4);
  EXPECT_EQ(log.count("connection ended: stream finished"), 2);
}

TEST_F(Runner, HearsWhoTookOverAlthoughTheHostClosesAtOnce) {
  // A write that the host holds back is the first to find the connection gone.
  for (const int pastes : {0, 100}) {
    ScriptedHost taken({.stream_receive_window = 1024});
    ASSERT_NO_FATAL_FAILURE(get_admitted(taken));
    for (int i = 0; i < pastes; ++i) viewer.send(Text{std::string(60'000, 'x')});
    taken.say({ControlTakenOver{"Tablet"}}, Then::Close);
    EXPECT_EQ(end(), "Tablet took over that computer.") << pastes;
  }
}

TEST_F(Runner, LeavesAHostThatSendsNonsense) {
  const std::pair<std::string, std::string> cases[] = {
      {"2a00000000", "unknown message type 0x2A"},
      {"0affffffff", "payload of 4294967295 bytes is too large"},
      {"0202000000ffff", "truncated frame"},
  };
  for (const auto& [bytes, reason] : cases) {
    ScriptedHost hostile;
    ASSERT_NO_FATAL_FAILURE(connect(hostile));
    hostile.write(*from_hex(bytes));
    EXPECT_EQ(end(), "That computer sent something unreadable: " + reason);
    EXPECT_EQ(hostile.close_code(), 0U);
  }
}

TEST_F(Runner, LeavesAHostThatTakesNothingFromIt) {
  const auto start_impatiently = [this](const ScriptedHost& to) {
    SessionOptions options = viewer.options_for(to.addr());
    options.write_limit = 100ms;
    viewer.start(options);
  };
  ScriptedHost without_streams({.max_bidi_streams = 0});
  start_impatiently(without_streams);
  without_streams.accept_connection();
  EXPECT_EQ(end(), "That computer stopped answering.");

  ScriptedHost deaf({.stream_receive_window = 1024});
  start_impatiently(deaf);
  ASSERT_TRUE(deaf.accept());
  deaf.say({kDisplays});
  ASSERT_TRUE(viewer.next<output::Displays>());
  for (int i = 0; i < 100; ++i) viewer.send(Text{std::string(60'000, 'x')});
  EXPECT_EQ(end(), "That computer stopped answering.");
  EXPECT_FALSE(log.contains("connection ended"));
}

TEST_F(Runner, GivesUpOnAHostThatNeverAnswersOrWhenTheUserDoes) {
  SessionOptions options = viewer.options_for(host.addr());
  options.connect_limit = 1h;
  viewer.start(options);
  viewer.send(Text{"dropped"});
  EXPECT_EQ(text_of(viewer.close()), kEndedByUser);
  EXPECT_TRUE(viewer.unread().empty());

  options.connect_limit = 100ms;
  viewer.start(options);
  EXPECT_EQ(end(), "Can't reach that computer: no answer");
}

TEST_F(Runner, SaysNothingToAnImpostorAtItsHostsAddress) {
  EndpointAddr expected = host.addr();
  expected.id = p2p::SecretKey({99}).id();
  viewer.connect(expected);
  EXPECT_FALSE(host.accept());
  EXPECT_TRUE(end().starts_with("Can't reach that computer: ")) << end();
}

TEST_F(Runner, PairsByCodeOnlyOnTheLocalNetwork) {
  SessionOptions options = viewer.options_for(parse_computer_id(describe(host.addr().id)).value());
  options.by_request = true;
  options.connect_limit = 1h;
  options.host.relays = {*RelayUrl::parse("https://relay.example")};
  options.host.direct = {*SocketAddress::parse("192.0.2.1:4000"),
                         *SocketAddress::parse("100.64.0.1:4000")};
  viewer.start(options);
  const p2p::ConnectionError no_address{p2p::ConnectionError::Kind::Unreachable};
  EXPECT_TRUE(end().starts_with("Can't reach that computer: " + describe(no_address))) << end();

  EXPECT_TRUE(parse_computer_id("Office").error().text.starts_with("not a computer’s NodeId: "));
}

}  // namespace
}  // namespace velmorak::viewer
