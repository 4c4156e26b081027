#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace velmorak::host {

inline constexpr char kProductName[] = "Fenwiq";

// Only the onboarding is translated; elsewhere its texts are used in English.
enum class Language { English, Spanish };

// From an ISO 639 code.
[[nodiscard]] inline Language language_of(std::string_view code) {
  return code == "es" ? Language::Spanish : Language::English;
}

enum class Text {
  WelcomeTitle,
  WelcomeSubtitle,
  CodeLine,
  Waiting,
  Close,
  ConnectedBadge,
  ConnectedTitle,
  ConnectedSubtitle,
  AllComputers,
  MainDisplay,
  NoAccount,
  GetStarted,
  // The button that copies the pairing link, and what it says after a click.
  CopyLink,
  LinkCopied,
  CopyAgain,
};

inline constexpr std::string_view kCodePlaceholder = "{code}";

// `CodeLine` keeps its placeholder, since the code is drawn in a badge of its own.
[[nodiscard]] std::string ui_text(Text text, Language language, std::string_view device_name = {});

struct PromptText {
  std::string title;
  std::string line;
  std::optional<std::string> warning;
};

[[nodiscard]] PromptText pairing_prompt_text(std::string_view name, std::string_view fingerprint,
                                             const std::optional<std::string>& code);

// "123456" as "123 456".
[[nodiscard]] std::string format_pair_code(std::string code);

// "2:07", rounded up to a second; empty when no time is left.
[[nodiscard]] std::string countdown_text(Duration left);

}  // namespace velmorak::host
