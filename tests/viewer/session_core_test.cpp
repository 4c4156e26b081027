#include <gtest/gtest.h>

#include "p2p/secret_key.h"
#include "proto/frame.h"
#include "proto/pairing_code.h"
#include "proto/ticket.h"
#include "viewer/session/core.h"

namespace velmorak::viewer {
namespace {

using namespace proto;
using Sent = std::vector<Message>;
using Told = std::vector<SessionOutput>;
using Displays = std::vector<DisplayInfo>;

const EndpointId kHost = p2p::SecretKey({1}).id();
const EndpointId kSelf = p2p::SecretKey({2}).id();
const std::string kTicket = format_ticket({kHost});
const Nonce kOwnNonce{3};
const Nonce kHostNonce{4};
const Identity kIdentity{{5}, "Laptop"};
const Hello kOwnHello{{5}, "Laptop", 14, Role::Client};
const Hello kHostHello{{6}, "Office", 14, Role::Host};
const Displays kDisplays = {{.id = 2}, {.id = 5, .is_main = true}};

std::string text_of(const SessionResult& result) { return result ? "" : describe(result.error()); }

class Session : public testing::Test {
 protected:
  void start_by_link() { core = SessionCore(kHost, kIdentity, "token", now); }
  void start_by_request() {
    core = SessionCore::new_pair_request(kHost, kSelf, kOwnNonce, kIdentity, now);
  }

  // Each gives the sentence with which the session ends, if it does.
  std::string hear(Message message) {
    return text_of(core.handle_message(std::move(message), now));
  }
  std::string ask(SessionCommand wish) {
    return text_of(core.handle_command(std::move(wish), now));
  }
  std::string tick() { return text_of(core.tick(now)); }

  void hear_all(const Sent& messages) {
    for (const Message& message : messages) EXPECT_EQ(hear(message), "");
  }

  void forget_queues() { std::ignore = std::pair(sent(), told()); }

  void admit() {
    hear_all({DisplayList{kDisplays}});
    forget_queues();
  }

  void show_code() {
    start_by_request();
    hear_all({PairNonce{kHostNonce}});
    forget_queues();
  }

  void deliver(const Message& message) {
    const auto datagrams = fragment_message(*encode_message(message), next_id++, 20);
    for (const Bytes& datagram : *datagrams) core.handle_datagram(datagram, now);
  }

  void deliver_frame(bool is_keyframe, std::uint8_t data, std::uint32_t display = 5) {
    deliver(VideoFrame{{display, 0, 70'000, is_keyframe}, {data}});
  }

  Sent sent() { return core.take_to_host(); }
  Told told() { return core.take_outputs(); }

  Now now{1000, Instant{} + 1h};
  SessionCore core{kHost, kIdentity, std::nullopt, now};
  std::uint32_t next_id = 0;
};

TEST_F(Session, IsAdmittedByTheFirstDisplayListAndDoesNothingBefore) {
  const HostInfo info{.os = Os::Windows};
  const Wallpaper wallpaper{.display_id = 5};
  EXPECT_EQ(sent(), Sent{kOwnHello});

  hear_all({kHostHello, Hello{{}, "Second", 14}, info, wallpaper, Paired{kTicket}, Text{"odd"}});
  EXPECT_EQ(ask(command::Send{Text{"early"}}) + ask(command::SelectDisplay{5}), "");
  deliver_frame(true, 1);
  now.instant += 1h;
  EXPECT_EQ(tick(), "");
  EXPECT_EQ(sent(), Sent{});
  EXPECT_EQ(told(), Told{output::HostName{"Office"}});

  hear_all({DisplayList{kDisplays}, info, HostInfo{}, wallpaper, Notice{"Hi"}, Ping{8, 9}});
  EXPECT_EQ(ask(command::Send{Text{"typed"}}), "");
  EXPECT_EQ(sent(), (Sent{Ping{1, 1000}, SelectDisplay{5}, RequestKeyframe{}, Pong{8, 9, 1000},
                          Text{"typed"}}));
  EXPECT_EQ(told(),
            (Told{output::Displays{kDisplays, 5}, output::HostOs{Os::Windows}, output::Page{info},
                  output::Page{HostInfo{}}, output::Page{wallpaper}, output::Notice{"Hi"}}));
}

TEST_F(Session, KeepsItsDisplayWhileTheHostHasIt) {
  admit();
  EXPECT_EQ(ask(command::SelectDisplay{9}), "");
  EXPECT_EQ(ask(command::SelectDisplay{2}), "");
  hear_all({DisplayList{}, DisplayList{kDisplays}, DisplayList{{{.id = 7}, {.id = 3}}}});
  EXPECT_EQ(sent(), (Sent{SelectDisplay{2}, RequestKeyframe{}, SelectDisplay{2}, RequestKeyframe{},
                          SelectDisplay{7}, RequestKeyframe{}}));
}

TEST_F(Session, EndsWithTheHostsReason) {
  EXPECT_EQ(hear(Hello{.protocol_version = 13}),
            "Update Fenwiq on that computer: it speaks protocol 13 and this viewer needs 14.");
  EXPECT_NE(hear(Hello{.protocol_version = 15}), "");
  EXPECT_EQ(hear(ControlTakenOver{"Tablet"}), "Tablet took over that computer.");
}

TEST_F(Session, EndsAfterTwentySecondsWithoutMessageOrDatagram) {
  admit();
  now.instant += 15s;
  core.handle_datagram(Bytes{1}, now);
  now.instant += 20s;
  EXPECT_EQ(tick(), "");
  now.instant += 1ns;
  EXPECT_EQ(tick(), "That computer stopped answering.");
}

TEST_F(Session, ProdsASilentHostUnlessItIsPairing) {
  EXPECT_EQ(tick(), "");
  EXPECT_EQ(sent(), Sent{kOwnHello});
  now.instant += 1s;
  EXPECT_EQ(tick(), "");
  EXPECT_EQ(sent(), (Sent{Ping{1, 1000}}));

  show_code();
  now.instant += 1min;
  EXPECT_EQ(tick(), "");
  EXPECT_EQ(sent(), Sent{});
}

TEST_F(Session, PairsByLinkOnce) {
  start_by_link();
  EXPECT_EQ(sent(), (Sent{kOwnHello, Pair{"token", ""}}));
  hear_all({Paired{kTicket}, Paired{"again"}});
  EXPECT_EQ(told(), (Told{output::Paired{"", kTicket}}));
}

TEST_F(Session, SavesNoTicketThatIsNotItsHosts) {
  const std::pair<std::string, std::string> cases[] = {
      {format_ticket({kSelf}), "That isn't the computer this PC paired with."},
      {"junk", "That computer sent something unreadable: paired: wrong prefix, expected endpoint"},
  };
  for (const auto& [ticket, error] : cases) {
    start_by_link();
    EXPECT_EQ(hear(Paired{ticket}), error);
    show_code();
    hear_all({Paired{ticket}});
    EXPECT_EQ(ask(command::ConfirmCode{}), error);
    EXPECT_EQ(told(), Told{});
  }
}

TEST_F(Session, PairsByRequestOnlyOnceTheUserHasConfirmedTheCode) {
  start_by_request();
  EXPECT_EQ(ask(command::ConfirmCode{}), "");
  EXPECT_EQ(sent(), (Sent{kOwnHello, PairRequest{pair_commitment(kSelf, kOwnNonce)}}));

  hear_all({PairNonce{kHostNonce}, kHostHello, Paired{kTicket}, DisplayList{kDisplays}});
  EXPECT_EQ(ask(command::Send{Text{"secret"}}) + tick(), "");
  EXPECT_EQ(sent(), Sent{PairNonce{kOwnNonce}});
  EXPECT_EQ(told(), Told{output::PairCode{pair_code(kSelf, kHost, kOwnNonce, kHostNonce)}});

  EXPECT_EQ(ask(command::ConfirmCode{}), "");
  EXPECT_EQ(told(), (Told{output::HostName{"Office"}, output::Paired{"Office", kTicket},
                          output::Displays{kDisplays, 5}}));
}

TEST_F(Session, RefusesAHostThatBreaksThePairingByRequest) {
  const std::string prefix = "That computer sent something unreadable: pairRequest: ";
  start_by_request();
  EXPECT_EQ(hear(kHostHello), prefix + "not the host's nonce");

  show_code();
  EXPECT_EQ(hear(PairNonce{}), prefix + "out of order");

  show_code();
  hear_all(Sent(32, Pause{}));
  EXPECT_EQ(hear(Pause{}), prefix + "out of order");

  // An empty wallpaper's frame has 14 bytes, a pause's 5.
  for (const std::size_t excess : {0, 1}) {
    show_code();
    hear_all({Wallpaper{.data = Bytes(8 * 1024 * 1024 - 14 - 5 + excess)}});
    EXPECT_EQ(hear(Pause{}), excess > 0 ? prefix + "too much held" : "");
  }
}

TEST_F(Session, ShowsVideoOfItsDisplayFromAKeyFrameOn) {
  admit();
  deliver_frame(false, 1);
  deliver_frame(true, 2, /*display=*/2);
  deliver_frame(false, 3);
  deliver_frame(true, 4);
  deliver_frame(false, 5);
  ++next_id;
  deliver_frame(false, 6);
  ++next_id;
  deliver_frame(true, 7);
  deliver(Pause{});
  deliver_frame(false, 8);
  const output::FramesLost lost{1};
  const auto frame = [](std::uint8_t data) { return output::VideoFrame{.data = {data}}; };
  EXPECT_EQ(told(), (Told{frame(4), frame(5), lost, lost, frame(7), lost}));
}

TEST_F(Session, AsksForAKeyFrameAtMostTwiceASecondUntilOneComes) {
  admit();
  for (const bool asks : {false, true, false, true}) {
    now.instant += 250ms;
    deliver(Pause{});
    EXPECT_EQ(sent(), asks ? Sent{RequestKeyframe{}} : Sent{});
  }
  now.instant += 1s;
  EXPECT_EQ(tick(), "");
  EXPECT_EQ(sent(), (Sent{Ping{2, 1000}, RequestKeyframe{}}));

  deliver_frame(true, 1);
  now.instant += 1s;
  EXPECT_EQ(tick(), "");
  EXPECT_EQ(sent(), (Sent{Ping{3, 1000}}));
}

TEST_F(Session, AsksForAKeyFrameWhenTheLastFrameNeverCompletes) {
  admit();
  deliver_frame(true, 1);
  now.instant += 1s;
  core.handle_datagram(fragment_message(Bytes(100), next_id++, 20)->front(), now);
  now.instant += 499ms;
  EXPECT_EQ(tick(), "");
  EXPECT_EQ(sent(), (Sent{Ping{2, 1000}}));

  now.instant += 1ms;
  EXPECT_EQ(tick(), "");
  deliver_frame(true, 2);
  now.instant += 1s;
  EXPECT_EQ(tick(), "");
  EXPECT_EQ(sent(), (Sent{Ping{3, 1000}, RequestKeyframe{}, Ping{4, 1000}}));
  EXPECT_EQ(told(), (Told{output::VideoFrame{.data = {1}}, output::FramesLost{1},
                          output::VideoFrame{.data = {2}}}));
}

TEST_F(Session, MovesCaptureTimesOntoItsOwnClock) {
  admit();
  const Pong from_the_future{1, 2000, 0};
  hear_all({from_the_future, Pong{1, 800, 50'900}, from_the_future});
  deliver_frame(true, 1);
  EXPECT_EQ(told(), (Told{output::Rtt{200}, output::Rtt{200}, output::VideoFrame{20'000, {1}}}));
}

}  // namespace
}  // namespace velmorak::viewer
