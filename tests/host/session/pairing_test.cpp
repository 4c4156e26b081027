#include "host/session/host_fixture.h"
#include "proto/ticket.h"

namespace velmorak::host {
namespace {

using enum PairingAnswer;
using PairingByLink = HostFixture;
using PairingByRequest = HostFixture;

TEST_F(PairingByLink, AdmitsTheViewerOnceTheUserAllowsItAndServesNothingBefore) {
  host_.lan_class = LanClass::Remote;
  viewer_.connect(host_.addr(),
                  {hello("\x01"), open_link(), proto::Key{}, proto::SelectDisplay{1}});
  PairingPromptRequest prompt = host_.next_prompt();
  EXPECT_EQ(prompt.name, describe(viewer_.id()).substr(0, 10));
  EXPECT_EQ(prompt.fingerprint, proto::format_fingerprint(describe(viewer_.id())));
  EXPECT_EQ(prompt.code, std::nullopt);
  viewer_.expect<proto::Hello>();
  EXPECT_EQ(host_.input(), "");
  EXPECT_EQ(host_.captures_started, 0);

  EXPECT_TRUE(prompt.answer.send(Allow));
  EXPECT_EQ(proto::parse_ticket(viewer_.expect<proto::Paired>().ticket)->id, host_.addr().id);
  expect_admission(viewer_);
  EXPECT_TRUE(host_.is_approved(viewer_.id()));

  // It may open another link, and is not asked about again.
  viewer_.send({proto::Notice{std::string(5000, 'x')}, open_link()});
  viewer_.expect<proto::Paired>();
  EXPECT_FALSE(host_.has_prompt());
}

TEST_F(PairingByLink, AnythingButASavedAllowIsARefusalThatOutlastsARestart) {
  const std::function<void(PairingPromptRequest)> answers[] = {
      [](auto prompt) { prompt.answer.send(Deny); },
      [](auto) {},
      [&](auto prompt) {
        host_.disk_full = true;
        prompt.answer.send(Allow);
      },
  };
  for (const auto& answer : answers) {
    viewer_.connect(host_.addr(), {hello(), open_link(), proto::Key{}});
    answer(host_.next_prompt());
    EXPECT_EQ(viewer_.ending(), "Hello closed 0");
    EXPECT_FALSE(host_.shared().pairing_busy());
  }
  EXPECT_EQ(log_.count("pairing not confirmed on the PC, closing name=Laptop"), 2);
  EXPECT_TRUE(logged("saving approved devices failed: disk full"));

  host_.disk_full = false;
  host_.approve(ScriptedViewer().id());
  host_.start();
  viewer_.connect(host_.addr(), {hello(), proto::Key{}});
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_EQ(host_.input(), "");
}

TEST_F(PairingByLink, LateAllowAndAMissingTrayAreRefusals) {
  host_.config.time_limits.link_confirmation = 50ms;
  host_.start();
  viewer_.connect(host_.addr(), {hello(), open_link()});
  EXPECT_EQ(viewer_.ending(), "Hello closed 0");
  EXPECT_FALSE(host_.next_prompt().answer.send(Allow));

  host_.close_tray();
  viewer_.connect(host_.addr(), {hello(), pair_request(viewer_), proto::PairNonce{kNonce}});
  EXPECT_EQ(viewer_.ending(), "PairNonce closed 0");
  EXPECT_TRUE(logged("pairing request denied on the PC"));
  EXPECT_FALSE(host_.is_approved(viewer_.id()));
}

TEST_F(PairingByLink, UsedReplacedAndCancelledLinksDoNotWork) {
  const auto refused = [&](const proto::Message& link) {
    viewer_.connect(host_.addr(), {hello(), link});
    return viewer_.ending() == "closed 0" && !host_.has_prompt();
  };
  const proto::Message replaced = open_link();
  const proto::Message used = open_link();
  EXPECT_TRUE(refused(replaced));

  ScriptedViewer first;
  first.connect(host_.addr(), {hello(), used});
  const PairingPromptRequest prompt = host_.next_prompt();
  EXPECT_TRUE(refused(used));

  const proto::Message cancelled = open_link();
  host_.shared().cancel_pairing_offer();
  EXPECT_TRUE(refused(cancelled));
  EXPECT_EQ(log_.count("pairing failed, closing outcome=Rejected"), 3);
}

TEST_F(PairingByLink, GuessesCountAgainstTheKeyWhateverNodeTheyClaim) {
  const proto::Message link = open_link();
  for (const char* claimed : {"a", "b", "c"}) {
    viewer_.connect(host_.addr(), {hello(), proto::Pair{"guess", claimed}});
    EXPECT_EQ(viewer_.ending(), "closed 0");
  }
  viewer_.connect(host_.addr(), {hello(), link});
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_TRUE(logged("outcome=RateLimited"));
  EXPECT_FALSE(log_.contains(std::get<proto::Pair>(link).secret));
}

TEST_F(PairingByRequest, ShowsTheViewersCodeAndGreetsItOnlyAfterAllow) {
  PairingPromptRequest prompt = ask(viewer_, "Ana’s\nlaptop");
  EXPECT_EQ(prompt.name, "Ana’s laptop");
  EXPECT_EQ(prompt.code, proto::pair_code(viewer_.id(), host_.addr().id, kNonce, host_nonce_));

  // Forgetting the others does not concern a device that is still pairing.
  host_.shared().forget_all();
  prompt.answer.send(Allow);
  viewer_.expect<proto::Hello>();
  viewer_.expect<proto::Paired>();
  expect_admission(viewer_);
  viewer_.ping();

  const proto::Nonce first_nonce = host_nonce_;
  ScriptedViewer second;
  ask(second);
  EXPECT_NE(host_nonce_, first_nonce);
}

TEST_F(PairingByRequest, CommitmentMustBeOpenedByItsNonceAndItsMaker) {
  const ScriptedViewer other;
  viewer_.connect(host_.addr(), {hello(), pair_request(viewer_), proto::PairNonce{{9}}});
  EXPECT_EQ(viewer_.ending(), "PairNonce closed 0");
  viewer_.connect(host_.addr(), {hello(), pair_request(other), proto::PairNonce{kNonce}});
  EXPECT_EQ(viewer_.ending(), "PairNonce closed 0");
  EXPECT_EQ(log_.count("nonce doesn't open the commitment"), 2);
  EXPECT_FALSE(host_.has_prompt());
}

TEST_F(PairingByRequest, SecondRequestIsRefusedUntilTheFirstHasEnded) {
  viewer_.connect(host_.addr(), {hello(), pair_request(viewer_)});
  viewer_.expect<proto::PairNonce>();
  ScriptedViewer second(2);
  second.connect(host_.addr(), {hello(), pair_request(second)});
  EXPECT_EQ(second.ending(), "closed 0");
  EXPECT_TRUE(logged("pairing request refused, closing refusal=Busy"));

  viewer_.leave();
  ASSERT_TRUE(logged("disconnected", 2));
  const PairingPromptRequest prompt = ask(second);
  viewer_.connect(host_.addr(), {hello(), pair_request(viewer_)});
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_FALSE(prompt.answer.is_closed());
}

TEST_F(PairingByRequest, GivesWayToAPairingByLink) {
  viewer_.connect(host_.addr(), {hello(), pair_request(viewer_)});
  viewer_.expect<proto::PairNonce>();
  const proto::Message link = open_link();
  viewer_.send({proto::PairNonce{kNonce}});
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_TRUE(logged("a QR is pairing"));

  const auto refusal = [&] {
    viewer_.connect(host_.addr(), {hello(), pair_request(viewer_)});
    return viewer_.ending();
  };
  EXPECT_EQ(refusal(), "closed 0");
  ScriptedViewer invited(2);
  invited.connect(host_.addr(), {hello(), link});
  const PairingPromptRequest confirmation = host_.next_prompt();
  EXPECT_EQ(refusal(), "closed 0");
  EXPECT_EQ(log_.count("refusal=Busy"), 2);

  // The offer lets a stranger from afar stay, but not ask.
  open_link();
  host_.lan_class = LanClass::Remote;
  EXPECT_EQ(refusal(), "closed 0");
  EXPECT_TRUE(logged("refusal=NotLocal"));
  host_.shared().set_pair_requests_allowed(false);
  EXPECT_EQ(refusal(), "closed 0");
  EXPECT_TRUE(logged("refusal=Disabled"));
}

TEST_F(PairingByRequest, SpeakingLeavingAndBeingDeniedEndThePromptAndCloseTheGate) {
  ScriptedViewer talker(2);
  PairingPromptRequest prompt = ask(talker);
  talker.send({proto::PairNonce{kNonce}});
  EXPECT_EQ(talker.ending(), "closed 0");
  EXPECT_TRUE(logged("sent during the pairing prompt, closing kind=PairNonce"));
  EXPECT_FALSE(prompt.answer.send(Allow));

  ScriptedViewer leaver(3);
  prompt = ask(leaver);
  leaver.leave();
  EXPECT_TRUE(logged("left during the pairing prompt"));
  EXPECT_FALSE(prompt.answer.send(Allow));

  ScriptedViewer denied(4);
  ask(denied).answer.send(Deny);
  EXPECT_EQ(denied.ending(), "closed 0");
  EXPECT_FALSE(host_.is_approved(denied.id()));

  viewer_.connect(host_.addr(), {hello(), pair_request(viewer_)});
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_TRUE(logged("refusal=Paused"));
}

TEST_F(PairingByRequest, UnansweredPromptIsARefusal) {
  host_.config.time_limits.request_prompt = 50ms;
  host_.start();
  const PairingPromptRequest prompt = ask(viewer_);
  EXPECT_EQ(prompt.time_to_answer, 50ms);
  EXPECT_EQ(viewer_.ending(), "closed 0");
  EXPECT_TRUE(logged("pairing request unanswered, closing name=Laptop"));
}

}  // namespace
}  // namespace velmorak::host
