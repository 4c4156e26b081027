#include "host/tray/tray_ui.h"

#include <gtest/gtest.h>

#include "host/tray/fake_desktop.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace velmorak::host {
namespace {

using common::store::Progress;
using enum PairingAnswer;

class Tray : public testing::Test {
 protected:
  void start(const Result<std::filesystem::path>& data_folder) {
    auto [sender, receiver] = channel<TrayEvent>();
    events = sender;
    const HostControls host{
        .fingerprint = "AAAA",
        .new_pairing_invite =
            [this] {
              token = fmt::format("secret{}", ++invites);
              return proto::PairingLink{.ticket = ticket, .name = "Desk", .token = *token};
            },
        .cancel_pairing_offer = [this] { token.reset(); },
        .forget_all = [this] { return can_save; },
        .pair_requests_allowed = [this] { return requests_allowed; },
        .set_pair_requests_allowed = [this](bool allowed) { requests_allowed = allowed; }};
    ui.emplace(desktop, host, std::move(receiver), data_folder, Language::Spanish);
  }
  void start_first_run() { start(folder.path()); }
  void start_later_run() {
    ASSERT_TRUE(save_progress(folder.path(), Progress{.first_run_done = true}));
    start(folder.path());
  }

  // A session asks, and waits on what this returns.
  Receiver<PairingAnswer> ask(std::optional<std::string> code, const std::string& name = "Phone") {
    auto [answer, waiting] = oneshot<PairingAnswer>();
    events.try_send(PairingPromptRequest{name, "BBBB", code, code ? 60s : 8s, std::move(answer)});
    ui->drain_events(now);
    return std::move(waiting);
  }
  void pair_a_device() { ui->run_command(MenuCommand::Pair, now); }
  void click(ButtonId button) { ui->pairing().button_clicked(button, now); }
  bool press(DialogKey key, std::optional<ButtonId> focused = {}) {
    return ui->pairing().key_pressed(key, focused, now);
  }
  void pass(Duration time) { ui->pairing().tick(now += time); }
  Progress saved() const { return common::store::load_progress(folder.path()); }

  test::LogCapture log;
  test::TempFolder folder;
  FakeDesktop desktop;
  Instant now;
  std::string ticket = "ticket";
  int invites = 0;
  std::optional<std::string> token;
  bool requests_allowed = true;
  bool can_save = true;
  Sender<TrayEvent> events;
  std::optional<TrayUi> ui;
};

TEST_F(Tray, AllowCountsOnlyAfterThePromptsFirstSecond) {
  start_first_run();
  auto session = ask("123456");
  pass(999ms);
  click(ButtonId::Allow);
  EXPECT_EQ(session.try_receive().error(), ReceiveError::Empty);

  pass(1ms);
  click(ButtonId::Allow);
  EXPECT_EQ(session.try_receive(), Allow);
  EXPECT_EQ(desktop.balloon, "Paired with Phone");
  EXPECT_FALSE(desktop.view);
  EXPECT_EQ(saved(), Progress{.first_run_done = true});
}

TEST_F(Tray, SaysSoWhenForgettingCouldNotBeSaved) {
  start_later_run();
  ui->run_command(MenuCommand::ForgetAll, now);
  EXPECT_EQ(desktop.balloon, "");
  can_save = false;
  ui->run_command(MenuCommand::ForgetAll, now);
  EXPECT_TRUE(desktop.balloon.starts_with("Couldn't save"));
}

TEST_F(Tray, EveryOtherEndOfAPromptIsADeny) {
  start_first_run();
  const std::function<void()> endings[] = {
      [&] { click(ButtonId::Deny); },
      [&] { press(DialogKey::Escape); },
      [&] { pass(2s), press(DialogKey::Enter, ButtonId::Allow); },
      [&] { ui->pairing().close(); },
      [&] {
        pass(59s);
        EXPECT_TRUE(desktop.view);
        pass(1s);
      },
  };
  for (const auto& ending : endings) {
    auto session = ask("123456");
    ending();
    EXPECT_EQ(session.try_receive(), Deny) << &ending - endings;
    EXPECT_FALSE(desktop.view);
  }
  desktop.broken = true;
  EXPECT_EQ(ask("123456").try_receive(), Deny);
  EXPECT_EQ(desktop.balloon, "");
  EXPECT_TRUE(ui->pairing().onboarding_is_due());
}

TEST_F(Tray, APromptWhoseSessionHasGonePairsNobody) {
  start_first_run();
  ask("123456");
  pass(1s);
  EXPECT_FALSE(desktop.view);

  pair_a_device();
  ask(std::nullopt);
  now += 1s;
  click(ButtonId::Allow);
  EXPECT_EQ(desktop.balloon, "Pairing with Phone timed out");
  EXPECT_TRUE(desktop.showing<WelcomeView>());
  EXPECT_FALSE(saved().first_run_done);
}

TEST_F(Tray, OnlyALinksConfirmationReplacesTheInviteAndNothingReplacesAPrompt) {
  start_later_run();
  pair_a_device();
  EXPECT_EQ(ask("123456").try_receive().error(), ReceiveError::Closed);
  EXPECT_TRUE(desktop.showing<InviteView>() && token);

  auto session = ask(std::nullopt, "First");
  EXPECT_EQ(ask(std::nullopt).try_receive().error(), ReceiveError::Closed);
  pair_a_device();
  EXPECT_EQ(desktop.showing<PromptView>()->name, "First");
  EXPECT_EQ(session.try_receive().error(), ReceiveError::Empty);
  EXPECT_FALSE(token);
}

TEST_F(Tray, ALinkWorksAndStaysOnTheClipboardOnlyWhileItsInviteIsShown) {
  start_later_run();
  pair_a_device();
  pass(100s);
  pair_a_device();
  click(ButtonId::CopyLink);
  EXPECT_TRUE(desktop.clipboard.ends_with("token=secret2"));
  EXPECT_EQ(desktop.button_text, "Link Copied");
  EXPECT_FALSE(press(DialogKey::Escape));

  pass(179s);
  EXPECT_EQ(token, "secret2");
  pass(1s);
  EXPECT_FALSE(desktop.view || token);
  EXPECT_EQ(desktop.clipboard, "");
  EXPECT_FALSE(log.contains("secret"));
}

TEST_F(Tray, AnInviteThatCannotBeShownIsCancelledAndCanBeTriedAgain) {
  start_first_run();
  ticket.assign(3000, 'x');
  pair_a_device();
  EXPECT_TRUE(log.contains("the invite doesn't fit a QR code"));
  EXPECT_FALSE(token);

  ticket = "ticket";
  desktop.broken = true;
  pair_a_device();
  EXPECT_FALSE(token);

  desktop.broken = false;
  pair_a_device();
  EXPECT_TRUE(desktop.showing<WelcomeView>() && token);
}

TEST_F(Tray, ABusyClipboardAsksToTryAgainInTheWindowsLanguage) {
  start_later_run();
  pair_a_device();
  desktop.broken = true;
  click(ButtonId::CopyLink);
  EXPECT_EQ(desktop.button_text, "Try Again");

  desktop.broken = false;
  start(fail("APPDATA is not set"));
  pair_a_device();
  ASSERT_TRUE(desktop.showing<WelcomeView>());
  desktop.broken = true;
  click(ButtonId::CopyLink);
  EXPECT_EQ(desktop.button_text, "Reintentar");
  EXPECT_EQ(desktop.clipboard, "");
}

TEST_F(Tray, TheOnboardingsFirstPageCopiesALinkThatEndsWithThePage) {
  start_first_run();
  pair_a_device();
  click(ButtonId::CopyLink);
  EXPECT_TRUE(desktop.clipboard.ends_with("token=secret1"));
  EXPECT_EQ(desktop.button_text, "Enlace copiado");
  desktop.clipboard.clear();
  EXPECT_TRUE(press(DialogKey::Enter, ButtonId::CopyLink));
  EXPECT_TRUE(desktop.clipboard.ends_with("token=secret1"));
  EXPECT_TRUE(desktop.showing<WelcomeView>());

  // The link pairs, and the onboarding goes on as after a scan.
  const auto allowed = ask(std::nullopt, "Laptop");
  pass(1s);
  click(ButtonId::Allow);
  EXPECT_EQ(desktop.showing<ConnectedView>()->device_name, "Laptop");
  EXPECT_TRUE(desktop.clipboard.ends_with("token=secret1"));
  click(ButtonId::GetStarted);
  EXPECT_FALSE(desktop.view || token);
  EXPECT_EQ(desktop.clipboard, "");
  EXPECT_FALSE(log.contains("secret"));
  EXPECT_EQ(saved().funnel.counts.at("onboarding_viewed"), 2U);
}

TEST_F(Tray, TheOnboardingRenewsItsInviteUntilADevicePairs) {
  start_first_run();
  pair_a_device();
  pair_a_device();
  press(DialogKey::Enter);
  EXPECT_EQ(token, "secret1");
  pass(180s);
  EXPECT_EQ(token, "secret2");
  EXPECT_EQ(ask("123456").try_receive().error(), ReceiveError::Closed);
  EXPECT_TRUE(desktop.showing<WelcomeView>() && token);

  auto unanswered = ask(std::nullopt);
  pass(8s);
  EXPECT_EQ(unanswered.try_receive(), Deny);
  const auto denied = ask(std::nullopt);
  click(ButtonId::Deny);
  EXPECT_EQ(desktop.showing<WelcomeView>()->language, Language::Spanish);
  EXPECT_EQ(token, "secret4");

  const auto allowed = ask(std::nullopt, "Tablet");
  pass(1s);
  click(ButtonId::Allow);
  pass(1h);
  EXPECT_EQ(desktop.showing<ConnectedView>()->device_name, "Tablet");
  EXPECT_EQ(ask(std::nullopt).try_receive().error(), ReceiveError::Closed);

  press(DialogKey::Enter, ButtonId::GetStarted);
  EXPECT_FALSE(desktop.view || token);
  EXPECT_EQ(saved(), (Progress{.first_run_done = true,
                               .funnel = {{{"onboarding_viewed", 2},
                                           {"pairing_completed", 1},
                                           {"pairing_started", 1}}}}));
  pair_a_device();
  EXPECT_TRUE(desktop.showing<InviteView>());
}

TEST_F(Tray, LeavingTheFirstPageInAnyWayCountsOnceAsSkipping) {
  start_first_run();
  const std::function<void()> ways[] = {
      [&] { click(ButtonId::Close); },
      [&] { press(DialogKey::Escape); },
      [&] { press(DialogKey::Enter, ButtonId::Close); },
      [&] { ui->pairing().close(); },
  };
  for (const auto& leave : ways) {
    pair_a_device();
    leave();
    EXPECT_FALSE(desktop.view || token);
  }
  EXPECT_EQ(saved().funnel.counts.at("onboarding_skipped"), std::size(ways));
  start_first_run();
  EXPECT_FALSE(ui->pairing().onboarding_is_due());
}

TEST_F(Tray, TheStatusShowsInTheTipAndTheMenu) {
  start_later_run();
  EXPECT_EQ(ui->tip(), "Fenwiq — Ready");
  events.try_send(HostStatus{HostStatus::Kind::Connected, "Phone"});
  events.try_send(HostStatus{HostStatus::Kind::Paused, "Phone"});
  ui->drain_events(now);
  EXPECT_EQ(desktop.tip, "Fenwiq — Paused: Phone");
  EXPECT_EQ(ui->menu().at(2).text, "Paused: Phone");
}

TEST_F(Tray, WithoutADataFolderTheSwitchStillHoldsForThisRun) {
  start(fail("APPDATA is not set"));
  ui->run_command(MenuCommand::TogglePairRequests, now);
  EXPECT_TRUE(log.contains("saving the pair request switch: APPDATA is not set"));
  EXPECT_FALSE(requests_allowed);
  EXPECT_EQ(ui->menu().at(6).checked, false);
}

TEST_F(Tray, AMissingViewerProgramIsLogged) {
  start_later_run();
  ui->run_command(MenuCommand::OpenViewer, now);
  EXPECT_TRUE(log.contains("open Fenwiq: ") && log.contains("velmorak-app"));
}

TEST(Onboarding, TellsRoughlyHowLongPairingTook) {
  const std::pair<Duration, std::string> cases[] = {
      {29'999ms, "<30"}, {30s, "<60"}, {179s, "<180"}, {180s, "more"}};
  for (const auto& [elapsed, bucket] : cases) {
    Onboarding onboarding{Instant()};
    ASSERT_EQ(onboarding.paired(Instant(elapsed)), OnboardingAction::ShowConnected);
    EXPECT_EQ(onboarding.take_events().at(2).props.at("seconds_since_start"), bucket);
  }
}

}  // namespace
}  // namespace velmorak::host
