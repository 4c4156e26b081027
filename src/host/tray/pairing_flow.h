#pragma once

#include <optional>
#include <string>
#include <variant>

#include "host/session/tray_event.h"
#include "host/tray/desktop.h"
#include "host/tray/host_controls.h"
#include "host/tray/onboarding.h"

namespace velmorak::host {

enum class DialogKey { Escape, Enter };

// Decides what the pairing window shows and what its buttons mean. It keeps two promises: a link
// works only while its QR code is on the screen, and a prompt that goes away without an Allow is a
// refusal. Belongs to the UI thread.
class PairingFlow {
 public:
  PairingFlow(Desktop& desktop, const HostControls& host, OnboardingProgress progress,
              Language language);

  // Whether the user has neither paired a device nor turned the onboarding down.
  [[nodiscard]] bool onboarding_is_due() const;

  // "Pair a device…": the onboarding on a first run, and a plain invite afterwards.
  void show_pairing_ui(Instant now);
  void show_pairing_prompt(PairingPromptRequest request, Instant now);

  void button_clicked(ButtonId button, Instant now);
  // False when the key is left to the focused control.
  bool key_pressed(DialogKey key, std::optional<ButtonId> focused, Instant now);
  void tick(Instant now);
  // The user has closed the window, or the host quits.
  void close();

 private:
  struct Closed {};
  struct Prompt {
    std::string name;
    Instant shown_at;
    Instant deadline;
    OneShotSender<PairingAnswer> answer;
  };
  // Plain, or as the onboarding's first page.
  struct Invite {
    std::string link;
    Instant deadline;
  };
  struct ConnectedPage {};
  using PairingContent = std::variant<Closed, Prompt, Invite, ConnectedPage>;

  template <class Content>
  [[nodiscard]] bool shows() const {
    return std::holds_alternative<Content>(content_);
  }

  void show(PairingContent content, PairingView view);
  void replace_content(PairingContent content);
  void close_window();

  void open_pairing_window(Instant now);
  void copy_invite_link();
  void answer_pairing_prompt(PairingAnswer answer, Instant now);
  void onboarding_paired(const std::string& device_name, Instant now);
  void apply_onboarding_action(OnboardingAction action);
  [[nodiscard]] bool has_expired(Instant now) const;

  Desktop& desktop_;
  PairingWindow& window_;
  const HostControls& host_;
  OnboardingProgress progress_;
  Language language_;
  std::optional<Onboarding> onboarding_;
  std::string paired_device_;
  PairingContent content_;
};

}  // namespace velmorak::host
