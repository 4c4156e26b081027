/*
 * Runs a host against scripted viewers and checks what an approved device gets: its greeting,
 * pictures, input, pauses, and how it loses control or is sent away. A viewer's messages are
 * served in order, so a ping sent after them marks the point from which their effects can be
 * checked. Captures and log lines may lag behind that and are waited for. Changed settings are
 * followed by a new start of the host.
 */
#include "host/session/host_fixture.h"
#include "proto/frame.h"

namespace velmorak::host {
namespace {

using proto::Key, proto::Pause, proto::Resume, proto::SelectDisplay;

class AdmittedViewer : public HostFixture {
 protected:
  // Display 0 stands for no capture at all.
  bool captures(std::uint32_t display) {
    return test::wait_until([&] { return host_.captured_display == display; });
  }
};

TEST_F(AdmittedViewer, IsGreetedUnderItsCleanedNameAndAnswered) {
  host_.approve(viewer_.id());
  // The viewer offers version 15 and is answered with 14; one that offers 13 gets 13. The lower of
  // the two versions is the one spoken.
  viewer_.connect(host_.addr(), {hello(" Ana’s\n\u202Elaptop\u202C", 15)});
  EXPECT_EQ(viewer_.expect<proto::Hello>(),
            (proto::Hello{{7}, "Office PC", 14, proto::Role::Host}));
  EXPECT_EQ(viewer_.expect<proto::DisplayList>().displays.size(), 3);
  EXPECT_EQ(viewer_.expect<proto::HostInfo>(), host_.config.host_info);
  EXPECT_TRUE(host_.shows("Connected: Ana’s laptop"));
  EXPECT_TRUE(logged("hello name=\"Ana’s laptop\" version=15"));

  const std::uint64_t before = unix_time_micros();
  // An admitted viewer's second Hello, its pair request and its Notice are passed over without an
  // answer, so the first reply belongs to the KeyboardLayout. The long Notice also shows that the
  // small frame limit for strangers no longer applies.
  viewer_.send({hello("Other"), pair_request(viewer_), proto::Notice{std::string(60'000, 'x')},
                proto::KeyboardLayout{"es"}, proto::Ping{5, 6}});
  EXPECT_EQ(viewer_.expect<proto::KeyboardLayout>().id, "");
  const auto pong = viewer_.expect<proto::Pong>();
  // The time of the reply can't be known beforehand, so it is taken from the pong itself and
  // checked on its own below.
  EXPECT_EQ(pong, (proto::Pong{5, 6, pong.reply_micros}));
  EXPECT_GE(pong.reply_micros, before);
  EXPECT_EQ(host_.captures_started, 0);

  // Nothing visible is left of this name, so the device goes by its key.
  admit(viewer_, "\t\u200B\u202E ");
  EXPECT_TRUE(host_.shows("Connected: " + describe(viewer_.id()).substr(0, 10)));
}

TEST_F(AdmittedViewer, OfAnOlderVersionIsServedAsFarAsItCanBe) {
  host_.approve(viewer_.id());
  // The Key travels right behind the Hello. For version 12 it is never reached, because the host
  // closes after its greeting.
  viewer_.connect(host_.addr(), {hello("Old", 12), Key{}});
  EXPECT_EQ(viewer_.expect<proto::Hello>().protocol_version, 14);
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_TRUE(logged("client speaks another protocol version, closing version=12"));

  viewer_.connect(host_.addr(), {hello("Old", 13), Key{}});
  EXPECT_EQ(viewer_.expect<proto::Hello>().protocol_version, 13);
  viewer_.expect<proto::DisplayList>();
  viewer_.ping();
  // The mark sets this Key apart from one of a version 14 viewer, which is recorded as plain
  // "Key".
  EXPECT_EQ(host_.input(), "Key!");
}

TEST_F(AdmittedViewer, StreamsOneDisplayAtATime) {
  admit(viewer_);
  viewer_.send({proto::RequestKeyframe{}, SelectDisplay{1}});
  EXPECT_EQ(viewer_.next_frame().header.sequence, 0);
  // Choosing the running display again gives another picture from the same capture: the sequence
  // goes on to 1, and in the end only two captures were started, for displays 1 and 2.
  viewer_.send({SelectDisplay{1}});
  EXPECT_EQ(viewer_.next_frame().header.sequence, 1);
  viewer_.send({proto::RequestKeyframe{}});
  EXPECT_EQ(viewer_.next_frame().header.sequence, 2);

  viewer_.send({SelectDisplay{2}});
  EXPECT_EQ(viewer_.next_frame().header.display_id, 2);
  // An unknown display still ends the stream of the one before.
  viewer_.send({SelectDisplay{9}});
  EXPECT_TRUE(captures(0));
  EXPECT_TRUE(logged("no such display to stream id=9"));
  EXPECT_EQ(host_.captures_started, 2);
}

TEST_F(AdmittedViewer, IsToldOfAFailedStreamAndNotOfferedThatDisplayAgain) {
  admit(viewer_);
  viewer_.send({SelectDisplay{TestHost::kBrokenDisplay}});
  EXPECT_EQ(viewer_.expect<proto::Notice>().text, "The PC can't stream its screen: no signal");
  EXPECT_EQ(viewer_.expect<proto::DisplayList>().displays,
            (std::vector<proto::DisplayInfo>{{.id = 1}, {.id = 2}}));

  // A display that has shown a picture is worth another try.
  host_.config.video_thread_entry = [](FrameSink& sink) {
    // Without this frame before the failure, display 1 would be taken off the list like the broken
    // one above.
    sink.enqueue_frame({1}, 0, true);
    sink.report_failure("the size changed");
  };
  host_.start();
  admit(viewer_);
  viewer_.send({SelectDisplay{1}});
  viewer_.expect<proto::Notice>();
  EXPECT_EQ(viewer_.expect<proto::DisplayList>().displays.size(), 3);
}

TEST_F(AdmittedViewer, HasNeitherPictureNorInputWhilePaused) {
  admit(viewer_);
  viewer_.send({SelectDisplay{2}, Key{}, proto::PointerMove{}, proto::PointerButton{},
                proto::Scroll{}, proto::Text{}, proto::Pen{}, proto::Action::Launchpad});
  viewer_.next_frame();
  // The second Pause must not release the keys again, and the Key is dropped. The SelectDisplay is
  // dropped too, so Resume goes back to display 2 and not 1.
  viewer_.send({Pause{}, Pause{}, Key{}, SelectDisplay{1}});
  viewer_.ping();
  EXPECT_TRUE(captures(0));
  EXPECT_TRUE(host_.shows("Paused: Laptop"));

  viewer_.send({Resume{}, Key{}});
  viewer_.ping();
  EXPECT_EQ(viewer_.next_frame().header.display_id, 2);
  EXPECT_TRUE(host_.shows("Connected: Laptop"));
  EXPECT_EQ(host_.input(), "Key PointerMove PointerButton Scroll Text Pen Action ReleaseAll Key");
}

TEST_F(AdmittedViewer, ThatStaysPausedIsSentAway) {
  host_.config.time_limits.pause = 50ms;
  host_.start();
  admit(viewer_);
  viewer_.send({Pause{}});
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_TRUE(logged("pause expired"));
  EXPECT_TRUE(host_.shows("Ready"));
}

TEST_F(AdmittedViewer, LosesEverythingButPingToTheNextOne) {
  admit(viewer_);
  viewer_.send({SelectDisplay{1}, Key{}});
  viewer_.ping();
  ASSERT_TRUE(captures(1));
  EXPECT_EQ(host_.heartbeats, 2);

  ScriptedViewer next;
  admit(next, "Tab\u200Blet");
  EXPECT_EQ(viewer_.expect<proto::ControlTakenOver>().by, "Tablet");
  viewer_.send({Key{}, SelectDisplay{2}, Pause{}, proto::KeyboardLayout{}, open_link()});
  viewer_.ping();
  EXPECT_TRUE(captures(0));
  viewer_.leave();
  ASSERT_TRUE(logged("disconnected"));

  next.send({proto::Text{}});
  next.ping();
  // The one ReleaseAll comes from the take-over. A second, when the replaced viewer leaves, would
  // let go of keys that the new one holds.
  EXPECT_EQ(host_.input(), "Key ReleaseAll Text");
  // This is one more than before the take-over, although the replaced viewer has sent five
  // messages and a ping since then.
  EXPECT_EQ(host_.heartbeats, 3);
  EXPECT_EQ(host_.captures_started, 1);
  EXPECT_TRUE(host_.shows("Connected: Tablet"));
}

TEST_F(AdmittedViewer, ThatWasReplacedIsSentAwayAfterItWasTold) {
  host_.config.time_limits.take_over = 50ms;
  host_.start();
  admit(viewer_);
  ScriptedViewer next;
  admit(next);
  EXPECT_EQ(viewer_.ending(), "ControlTakenOver closed 0");
}

TEST_F(AdmittedViewer, IsAdmittedEvenWhenTheTimeOfItsVisitCannotBeSaved) {
  host_.approve(viewer_.id());
  host_.disk_full = true;
  viewer_.connect(host_.addr(), {hello()});
  viewer_.expect<proto::Hello>();
  expect_admission(viewer_);
  EXPECT_TRUE(logged("saving the last connection failed: disk full"));

  // A failed save is reported, but the running session is closed all the same.
  EXPECT_FALSE(host_.shared().forget_all());
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_TRUE(logged("saving a forgotten device failed: disk full"));

  // The file still has the device, so forgetting fails until that is put right.
  EXPECT_FALSE(host_.shared().forget_all());
  host_.disk_full = false;
  EXPECT_TRUE(host_.shared().forget_all());
  host_.start();
  EXPECT_FALSE(host_.is_approved(viewer_.id()));
}

TEST_F(AdmittedViewer, ForgottenBeforeItsHelloIsAStranger) {
  host_.approve(viewer_.id());
  const Bytes frame = proto::encode_message(hello()).value();
  ASSERT_TRUE(viewer_.dial(host_.addr()));
  // One byte is enough for the host to see the stream and log the connection, while the Hello
  // can't be complete before the device is forgotten.
  viewer_.send_bytes(ByteView(frame).first(1));
  ASSERT_TRUE(logged("connection node="));
  host_.shared().forget_all();
  viewer_.send_bytes(ByteView(frame).subspan(1));
  viewer_.send({SelectDisplay{1}});
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_TRUE(logged("hello from an unpaired device"));
}

// The tray forgets devices on a thread of its own, so a session may act before it has heard.
TEST_F(AdmittedViewer, HasNoSayFromTheMomentItIsForgotten) {
  HostShared& shared = host_.shared();
  // The session is only a number here, with no connection behind it, so nothing can tell it that
  // it was forgotten. Each call has to find that out for itself.
  const SessionId session = shared.next_session_id();
  const std::string node = describe(viewer_.id());
  host_.approve(viewer_.id());
  ASSERT_TRUE(shared.record_connection(session, node, "Laptop"));

  shared.forget_all();
  EXPECT_FALSE(shared.record_connection(session, node, "Laptop"));
  shared.forward_input(session, Inject{Key{}, true});
  shared.set_paused(session, true);
  // Forgetting released the keys. The Key that came later was not injected, and the late pause did
  // not show up in the status either.
  EXPECT_EQ(host_.input(), "ReleaseAll");
  EXPECT_TRUE(host_.shows("Ready"));
}

TEST_F(AdmittedViewer, LeavesNoKeyDownAndNoCaptureRunningHoweverItEnds) {
  host_.config.time_limits.send = 500ms;
  host_.start();
  // With so small a window, the unread Pongs to 500 pings soon block the host's sending, and its
  // limit of 500ms ends the session.
  ScriptedViewer viewer(1, {.stream_receive_window = 4096});
  const std::pair<std::function<void()>, std::string> endings[] = {
      {[&] { viewer.leave(); }, "disconnected"},
      {[&] { viewer.leave(7); }, "session ended: read: "},
      {[&] {
         // The first byte is the message type: 42 is the 0x2A in the log.
         viewer.send_bytes(Bytes{42, 0, 0, 0, 0});
       },
       "session ended: codec: unknown message type 0x2A"},
      {[&] { viewer.send({proto::Pair{"guess"}}); }, "pairing failed, closing outcome=Rejected"},
      {[&] { viewer.send(ScriptedViewer::Script(500, proto::Ping{})); },
       "the peer stopped reading"},
      {[&] { host_.shared().forget_all(); }, "device forgotten, closing"},
      {[&] { host_.stop(); }, "disconnected"},
  };
  int sessions = 0;
  // Stopping the host has to be the last ending, as the rounds after it could not connect.
  for (const auto& [end, event] : endings) {
    SCOPED_TRACE(event);
    admit(viewer);
    // Every round starts with a key pressed and a capture running, so each ending has both to
    // clear up.
    viewer.send({Key{}, SelectDisplay{1}});
    ASSERT_TRUE(captures(1));
    end();
    // The log keeps the lines of earlier rounds, so round n waits for the n-th "disconnected"
    // before it looks at what is left.
    ASSERT_TRUE(logged("disconnected", ++sessions));
    EXPECT_TRUE(log_.contains(event));
    EXPECT_TRUE(host_.input().ends_with("Key ReleaseAll"));
    EXPECT_TRUE(captures(0));
    EXPECT_TRUE(host_.shows("Ready"));
  }
  // Only leaving with code 7 is a read error; code 0 is an ordinary goodbye.
  EXPECT_EQ(log_.count("session ended: read: "), 1);
}

}  // namespace
}  // namespace velmorak::host
