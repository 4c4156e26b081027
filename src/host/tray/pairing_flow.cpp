/*
 * Runs the pairing window as a state machine: `content_` holds what is on the screen, and `show`
 * sets it along with the view handed to the window. Clicks, keys and ticks act on that content.
 * Each change of it goes through `replace_content`, which cancels the offer of an invite that goes
 * away and sends a Deny for a prompt that does. While `onboarding_` is set, a refused or expired
 * prompt leads to a fresh invite instead of a closed window.
 */
#include "host/tray/pairing_flow.h"

#include "host/shell_log.h"
#include "proto/pairing_token.h"

namespace velmorak::host {
namespace {

// A prompt appears unasked, perhaps under a click that was meant for something else.
bool prompt_min_time_passed(Instant shown_at, Instant now) { return now - shown_at >= 1s; }

}  // namespace

// The desktop, its window and the host are kept by reference, so they must outlive the flow.
PairingFlow::PairingFlow(Desktop& desktop, const HostControls& host, OnboardingProgress progress,
                         Language language)
    : desktop_(desktop),
      window_(desktop.pairing_window()),
      host_(host),
      progress_(std::move(progress)),
      language_(language) {}

bool PairingFlow::onboarding_is_due() const {
  return !progress_.first_run_done() && !progress_.dismissed();
}

void PairingFlow::show_pairing_ui(Instant now) {
  // Opening an invite over a prompt would refuse it, because `replace_content` sends a Deny.
  if (shows<Prompt>()) return;
  if (onboarding_ && !shows<Closed>()) return window_.bring_to_front();

  // Only `first_run_done` counts here, so a dismissed onboarding starts again when asked for. One
  // whose window failed to open is still set and goes on without a second start.
  if (!onboarding_ && !progress_.first_run_done()) {
    kTrayLog.info("onboarding started",
                  field("lang", language_ == Language::Spanish ? "Es" : "En"));
    progress_.record(onboarding_.emplace(now).take_events());
  }
  open_pairing_window(now);
}

// A request without a code may replace an invite; one with a code needs a closed window. Another
// prompt or the connected page turns both kinds away.
void PairingFlow::show_pairing_prompt(PairingPromptRequest request, Instant now) {
  // Whoever has the link got it from the invite, so the confirmation takes the invite's place.
  if (!shows<Closed>() && !(shows<Invite>() && !request.code)) {
    kTrayLog.info("pairing window busy, refusing the pairing request");
    return;
  }
  kTrayLog.info("asking to allow pairing", field("name", request.name),
                field("fingerprint", request.fingerprint),
                field("requested", request.code.has_value()));
  // One deadline serves both the expiry in `tick` and the countdown in the view, so the two agree.
  const Instant deadline = now + request.time_to_answer;
  show(Prompt{request.name, now, deadline, std::move(request.answer)},
       PromptView{request.name, request.fingerprint, request.code, deadline});
}

void PairingFlow::button_clicked(ButtonId button, Instant now) {
  switch (button) {
    case ButtonId::Allow:
      return answer_pairing_prompt(PairingAnswer::Allow, now);
    case ButtonId::Deny:
      return answer_pairing_prompt(PairingAnswer::Deny, now);
    case ButtonId::CopyLink:
      return copy_invite_link();
    case ButtonId::Close:
      if (onboarding_) apply_onboarding_action(onboarding_->close_clicked());
      return;
    case ButtonId::GetStarted:
      if (onboarding_) apply_onboarding_action(onboarding_->continue_clicked());
      return;
  }
}

// A prompt takes either key as Deny, even Enter with the focus on Allow. A plain invite leaves
// both keys alone.
bool PairingFlow::key_pressed(DialogKey key, std::optional<ButtonId> focused, Instant now) {
  if (shows<Prompt>()) {
    button_clicked(ButtonId::Deny, now);
    return true;
  }
  if (!onboarding_) return false;
  if (key == DialogKey::Enter && focused == ButtonId::CopyLink) {
    button_clicked(ButtonId::CopyLink, now);
  } else {
    // Escape on the copy button closes, Enter on Close closes, and Enter with no button focused
    // continues.
    const bool closes = key == DialogKey::Escape || focused == ButtonId::Close;
    button_clicked(closes ? ButtonId::Close : ButtonId::GetStarted, now);
  }
  return true;
}

void PairingFlow::tick(Instant now) {
  // The other contents have no deadline, and `has_expired` would throw on them.
  if (!shows<Prompt>() && !shows<Invite>()) return;
  if (!has_expired(now)) {
    window_.repaint_countdown();
  } else if (onboarding_) {
    kTrayLog.info("pairing offer expired, renewing it for the onboarding");
    open_pairing_window(now);
  } else {
    kTrayLog.info("pairing window expired");
    close_window();
  }
}

void PairingFlow::close() {
  if (shows<Closed>()) return;
  close_window();
  // The content is Closed by now, so a Close action only drops the onboarding, and its
  // `close_window` returns early.
  if (onboarding_) apply_onboarding_action(onboarding_->close_clicked());
}

void PairingFlow::show(PairingContent content, PairingView view) {
  replace_content(std::move(content));
  // If the window can't be shown, going to Closed cancels the new invite or refuses the new
  // prompt, so neither stays open unseen.
  if (const auto shown = window_.show(std::move(view)); !shown) {
    kTrayLog.error("pairing window: {}", shown.error());
    replace_content(Closed{});
  }
}

void PairingFlow::replace_content(PairingContent content) {
  // A new invite has replaced the token already.
  if (shows<Invite>() && !std::holds_alternative<Invite>(content)) host_.cancel_pairing_offer();
  // After `answer_pairing_prompt` this is a second send on the same sender, so the first answer
  // has to be the one that counts.
  if (auto* prompt = std::get_if<Prompt>(&content_)) prompt->answer.send(PairingAnswer::Deny);
  content_ = std::move(content);
}

void PairingFlow::close_window() {
  if (shows<Closed>()) return;
  replace_content(Closed{});
  if (const auto cleared = window_.clear_copied_secret(); !cleared) {
    kTrayLog.warn("clear copied link: {}", cleared.error());
  }
  window_.close();
  kTrayLog.info("pairing window closed");
}

void PairingFlow::open_pairing_window(Instant now) {
  const Instant deadline = now + proto::PairingToken::kLifetime;
  const proto::PairingLink invite = host_.new_pairing_invite();
  const std::string link = proto::build_pairing_link(invite);
  const auto qr = qr_modules(link);
  if (!qr) {
    kTrayLog.error("the invite doesn't fit a QR code");
    // The invite already has a live token, and without a window no later change of content would
    // cancel it.
    host_.cancel_pairing_offer();
    return;
  }
  kTrayLog.info("pairing window open");
  // The welcome page gets no deadline and so shows no countdown, but its invite still expires and
  // is renewed by `tick`.
  if (onboarding_) {
    show(Invite{link, deadline}, WelcomeView{language_, *qr, host_.fingerprint});
  } else {
    show(Invite{link, deadline}, InviteView{*qr, invite.name, host_.fingerprint, deadline});
  }
}

void PairingFlow::copy_invite_link() {
  const auto* invite = std::get_if<Invite>(&content_);
  if (!invite) return;
  const auto copied = window_.copy_secret(invite->link);
  if (copied) {
    kTrayLog.info("invite link copied");
  } else {
    kTrayLog.error("copy link: {}", copied.error());
  }
  // The onboarding speaks the user's language; the plain invite speaks English.
  const Language language = onboarding_ ? language_ : Language::English;
  // After a failed copy the button reads "Try Again", which is the text of `CopyAgain`.
  window_.set_button_text(ButtonId::CopyLink,
                          ui_text(copied ? Text::LinkCopied : Text::CopyAgain, language));
}

void PairingFlow::answer_pairing_prompt(PairingAnswer answer, Instant now) {
  auto* prompt = std::get_if<Prompt>(&content_);
  if (!prompt) return;
  // A copy, because the steps below may replace `content_` and destroy the prompt with its name.
  const std::string name = prompt->name;
  const bool allowed = answer == PairingAnswer::Allow;
  // With a prompt shown at 10.0 s, Allow is ignored at 10.9 s and counts from 11.0 s; the prompt
  // stays open meanwhile. Deny counts at once.
  if (allowed && !prompt_min_time_passed(prompt->shown_at, now)) {
    kTrayLog.info("Allow ignored in the prompt's first second", field("name", name));
    return;
  }

  const bool delivered = prompt->answer.send(answer);
  kTrayLog.info("pairing answered", field("name", name), field("decision", answer),
                field("delivered", delivered));
  if (allowed && delivered) {
    desktop_.show_balloon(fmt::format("Paired with {}", name));
    onboarding_paired(name, now);
  } else if (allowed) {
    desktop_.show_balloon(fmt::format("Pairing with {} timed out", name));
  }

  // Asked after `onboarding_paired`, which may have shown the connected page or ended the
  // onboarding. A prompt still here was refused, timed out or led to no new page. The invite it
  // replaced has been cancelled, so a new one is made.
  if (!onboarding_) {
    close_window();
  } else if (shows<Prompt>()) {
    open_pairing_window(now);
  }
}

void PairingFlow::onboarding_paired(const std::string& device_name, Instant now) {
  if (!onboarding_) return progress_.finish_first_run();
  // Set before the action is applied, since the connected page takes its device name from here.
  paired_device_ = device_name;
  apply_onboarding_action(onboarding_->paired(now));
}

void PairingFlow::apply_onboarding_action(OnboardingAction action) {
  // Needs a running onboarding. Its events are taken first because a Close action destroys it
  // below.
  progress_.record(onboarding_->take_events());
  if (action == OnboardingAction::ShowConnected) {
    show(ConnectedPage{}, ConnectedView{language_, paired_device_});
  } else if (action == OnboardingAction::Close) {
    onboarding_.reset();
    close_window();
    kTrayLog.info("onboarding closed");
  }
}

bool PairingFlow::has_expired(Instant now) const {
  if (const auto* prompt = std::get_if<Prompt>(&content_)) {
    // A prompt also expires before its deadline once its answer channel is closed.
    return prompt->answer.is_closed() || now >= prompt->deadline;
  }
  return now >= std::get<Invite>(content_).deadline;
}

}  // namespace velmorak::host
