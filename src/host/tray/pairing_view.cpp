#include "host/tray/pairing_view.h"

namespace velmorak::host {
namespace {

Rect button_area(int left, int top, int width, Scale px) {
  return {px(left), px(top), px(left) + px(width), px(top) + px(32)};
}

Rect countdown_area(int top, Scale px) { return px(Rect{20, top, 360, top + 24}); }

constexpr Size kOnboardingSize{640, 528};
constexpr int kOnboardingButtonTop = 482;

WindowLayout layout(const PromptView& prompt, Scale px) {
  const int warning = prompt.code ? 80 : 0;
  // A key that was meant for another window must never allow a device, so Deny has the focus.
  return {.size = px(Size{380, 196 + warning}),
          .buttons = {{ButtonId::Allow, "Allow", button_area(54, 144 + warning, 128, px)},
                      {ButtonId::Deny, "Deny", button_area(198, 144 + warning, 128, px), true}},
          .countdown = countdown_area(96 + warning, px)};
}

WindowLayout layout(const InviteView&, Scale px) {
  return {.size = px(Size{380, 524}),
          .buttons = {{ButtonId::CopyLink, ui_text(Text::CopyLink, Language::English),
                       button_area(126, 472, 128, px)}},
          .countdown = countdown_area(440, px)};
}

// A desktop has no camera to scan the code with, so the link can be copied here as from the invite.
WindowLayout layout(const WelcomeView& page, Scale px) {
  return {.size = px(kOnboardingSize),
          .buttons = {{ButtonId::CopyLink, ui_text(Text::CopyLink, page.language),
                       button_area(356, kOnboardingButtonTop, 132, px)},
                      {ButtonId::Close, ui_text(Text::Close, page.language),
                       button_area(500, kOnboardingButtonTop, 120, px)}}};
}

WindowLayout layout(const ConnectedView& page, Scale px) {
  return {.size = px(kOnboardingSize),
          .buttons = {{ButtonId::GetStarted, ui_text(Text::GetStarted, page.language),
                       button_area(488, kOnboardingButtonTop, 132, px), true}}};
}

}  // namespace

bool is_onboarding_page(const PairingView& view) {
  return std::holds_alternative<WelcomeView>(view) || std::holds_alternative<ConnectedView>(view);
}

WindowLayout layout_of(const PairingView& view, Scale px) {
  return std::visit([px](const auto& content) { return layout(content, px); }, view);
}

}  // namespace velmorak::host
