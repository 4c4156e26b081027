/*
 * Sends a real host what unapproved devices might try, and checks that it closes on them and
 * serves nothing. Stranger tests put demands for a picture, input and a ping behind their scripts,
 * and TearDown checks that no input or capture came of them. Crowd tests use the plain fixture
 * instead, since they mix strangers with admitted viewers to check deadlines and the sharing of
 * places.
 */
#include <list>

#include "host/session/host_fixture.h"
#include "proto/frame.h"

namespace velmorak::host {
namespace {

using Script = ScriptedViewer::Script;

// The argument only tells the compiler the variant's types; its value is unused. The script holds
// one default message of each type, so a type added to the variant is covered without a change
// here.
template <class... Types>
Script one_of_each(const std::variant<Types...>&) {
  return {Types{}...};
}

class Stranger : public HostFixture {
 protected:
  // What every attack is after.
  static Script with_demands(Script script) {
    script.insert(script.end(), {proto::SelectDisplay{1}, proto::Key{4, true}, proto::Ping{}});
    return script;
  }

  void TearDown() override {
    EXPECT_EQ(host_.input(), "");
    EXPECT_EQ(host_.captures_started, 0);
    EXPECT_FALSE(log_.contains("sending displays"));
  }
};

TEST_F(Stranger, IsNotListenedToWithoutAWayToPair) {
  // Every round lacks one condition: the first two are switched on but not local, the last is
  // local but switched off.
  for (const auto place : {LanClass::Remote, LanClass::NoLocalNetwork, LanClass::Local}) {
    host_.lan_class = place;
    host_.shared().set_pair_requests_allowed(place != LanClass::Local);
    viewer_.connect(host_.addr(), with_demands({hello()}));
    EXPECT_EQ(viewer_.ending(), "closed 0");
  }
  EXPECT_EQ(log_.count("unknown peer, no pairing offer or request, closing"), 3);
  // The stranger is closed before its Hello is looked at.
  EXPECT_FALSE(log_.contains("hello"));
  EXPECT_FALSE(log_.contains("disconnected"));
}

TEST_F(Stranger, IsClosedForEveryMessageOutOfItsPlace) {
  const auto expect_closed = [&](const Script& script, std::string_view ending) {
    // The line break ends the kind, so that "Pair" does not also match "PairRequest" or
    // "PairNonce".
    const std::string event =
        fmt::format("unpaired peer sent this, closing kind={}\n", proto::type_name(script.back()));
    // The same kind is logged for several scripts, so only the increase can be checked.
    const int before = log_.count(event);
    viewer_.connect(host_.addr(), with_demands(script));
    EXPECT_EQ(viewer_.ending(), ending) << event;
    EXPECT_EQ(log_.count(event), before + 1) << event;
  };
  const Script messages = one_of_each(proto::Message());

  // Far more connections than the gate has places, so their permits must come back.
  for (const proto::Message& message : messages) {
    const std::string_view kind = proto::type_name(message);
    // A Hello is in its place as the first message, and Pair or PairRequest as the second. After a
    // request only PairNonce is, which is why the loop below skips it.
    if (kind != "Hello") expect_closed({message}, "closed 0");
    if (kind != "Pair" && kind != "PairRequest") expect_closed({hello(), message}, "closed 0");
  }

  for (const proto::Message& message : messages) {
    if (std::holds_alternative<proto::PairNonce>(message)) continue;
    host_.start();  // Or the pair gate would stop the fourth request.
    expect_closed({hello(), pair_request(viewer_), message}, "PairNonce closed 0");
    EXPECT_FALSE(host_.has_prompt());
  }
}

TEST_F(Stranger, CannotPassForAnApprovedDeviceOrForTheHost) {
  // This device never connects. Strangers only quote its id, which they can know without having
  // its key.
  const ScriptedViewer approved;
  host_.approve(approved.id());
  const Script scripts[] = {
      {proto::Hello{host_.config.device_id, describe(approved.id()), 14, proto::Role::Host}},
      {hello(), proto::Pair{"", describe(approved.id())}},
      {hello("Old", 12)},
  };
  for (const Script& script : scripts) {
    viewer_.connect(host_.addr(), with_demands(script));
    EXPECT_EQ(viewer_.ending(), "closed 0");
  }
}

TEST_F(Stranger, MaySendOnlySmallWellFormedFrames) {
  const Bytes large = proto::encode_message(hello(std::string(5000, 'x'))).value();
  for (const Bytes& bytes : {large, Bytes{42, 0, 0, 0, 0}, Bytes{1, 0xFF, 0xFF, 0xFF, 0xFF}}) {
    viewer_.connect(host_.addr(), {hello()});
    viewer_.send_bytes(bytes);
    // Code 1 marks a broken frame; a well-formed message out of its place ends with code 0.
    EXPECT_EQ(viewer_.ending(), "closed 1");
  }
  EXPECT_TRUE(logged("session ended: codec: payload of 5021 bytes is too large"));

  // A valid token does not raise the limit; only the user does.
  ScriptedViewer invited;
  invited.connect(host_.addr(), {hello(), open_link()});
  const PairingPromptRequest prompt = host_.next_prompt();
  invited.send_bytes(large);
  EXPECT_EQ(invited.ending(), "Hello closed 1");
}

using Crowd = HostFixture;

TEST_F(Crowd, DeadlineClosesWhoeverStallsButNobodyWhoIsAdmittedOrWaitsForTheUser) {
  host_.config.time_limits.handshake_timeout = 3s;
  host_.start();
  admit(viewer_);
  ScriptedViewer asking(2);
  const PairingPromptRequest request = ask(asking);
  ScriptedViewer invited(3);
  invited.connect(host_.addr(), {hello(), open_link()});
  PairingPromptRequest confirmation = host_.next_prompt();

  // With the two that wait for the user, at most four strangers are connected, which is as many as
  // may wait. The silent device is approved before it dials, or it would be a fifth.
  ScriptedViewer without_stream(4), after_hello(5), approved_but_silent(6);
  host_.approve(approved_but_silent.id());
  ASSERT_TRUE(without_stream.dial(host_.addr()));
  ASSERT_TRUE(approved_but_silent.dial(host_.addr()));
  after_hello.connect(host_.addr(), {hello()});
  for (auto* staller : {&without_stream, &after_hello, &approved_but_silent}) {
    EXPECT_EQ(staller->ending(), "closed 1");
  }

  viewer_.ping();
  // The prompt can still be answered, so the session behind it has outlived the deadline.
  EXPECT_FALSE(request.answer.is_closed());
  confirmation.answer.send(PairingAnswer::Allow);
  invited.expect<proto::Hello>();
  invited.expect<proto::Paired>();
}

TEST_F(Crowd, StrangersFromAnApprovedDevicesAddressCannotKeepItOut) {
  admit(viewer_);
  // This visit is what makes the host know the address as that of an approved device.
  viewer_.leave();
  ASSERT_TRUE(logged("disconnected"));

  // Fresh keys from the same address, as behind one router, that never say a word.
  std::list<ScriptedViewer> strangers(4);
  for (ScriptedViewer& stranger : strangers) ASSERT_TRUE(stranger.dial(host_.addr()));
  viewer_.connect(host_.addr(), {hello()});
  viewer_.expect<proto::Hello>();
  expect_admission(viewer_);

  // All four stranger places are taken. The handshake still succeeds, because the host learns only
  // from it that this is another stranger, and then closes.
  ScriptedViewer fifth;
  ASSERT_TRUE(fifth.dial(host_.addr()));
  EXPECT_EQ(fifth.ending(), "closed 1");
}

TEST_F(Crowd, StrangerGetsOneConnectionAtATime) {
  viewer_.connect(host_.addr(), {hello()});
  // The first connection must hold its place before the twin, which has the same key and so the
  // same id, arrives.
  ASSERT_TRUE(logged("hello from an unpaired device"));
  ScriptedViewer twin({.secret_key = viewer_.secret_key()});
  twin.connect(host_.addr(), {hello()});
  EXPECT_EQ(twin.ending(), "closed 1");
}

}  // namespace
}  // namespace velmorak::host
