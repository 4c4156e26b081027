/*
 * Supplies the wording of the pairing window: translated texts looked up by `Text` and `Language`,
 * the English prompt texts, and the formatting of codes and remaining time. The functions keep no
 * state, and the lookup relies on the table having the same order as the enum.
 */
#include "host/tray/texts.h"

#include <fmt/format.h>

#include <utility>

#include "base/text.h"

namespace velmorak::host {
namespace {

struct Entry {
  std::string_view english;
  std::string_view spanish;

  std::string_view in(Language language) const {
    return language == Language::Spanish ? spanish : english;
  }
};

constexpr Entry kThisComputer{"this PC", "este PC"};

// In the order of `Text`.
constexpr Entry kEntries[] = {
    {"Use {this} from your phone or tablet", "Usa {this} desde tu móvil o tableta"},
    {"Free on your network, no account. Open Fenwiq on your phone or tablet and scan:",
     "Gratis en tu red, sin cuenta. Abre Fenwiq en el móvil o la tableta y escanea:"},
    {"Code: {code}", "Código: {code}"},
    {"Waiting for a device…", "Esperando un dispositivo…"},
    {"Close", "Cerrar"},
    {"Connected", "Conectado"},
    {"{device_name} is connected", "{device_name} está conectado"},
    {"You can now use {this} free at home, forever.",
     "En casa ya puedes usar {this} gratis, para siempre."},
    {"All your computers on your network", "Todos tus ordenadores en tu red"},
    {"The main display, with touch, keyboard and mouse",
     "La pantalla principal, con tacto, teclado y ratón"},
    {"No account and no card", "Sin cuenta y sin tarjeta"},
    {"Get started", "Empezar"},
    {"Copy Link", "Copiar enlace"},
    {"Link Copied", "Enlace copiado"},
    {"Try Again", "Reintentar"},
};
// Catches a missing or extra entry as long as `CopyAgain` stays last in the enum, but not two
// entries in the wrong order.
static_assert(std::size(kEntries) == std::to_underlying(Text::CopyAgain) + 1);

}  // namespace

std::string ui_text(Text text, Language language, std::string_view device_name) {
  // The pattern is picked at run time, so a placeholder without an argument below throws instead
  // of failing to compile. Arguments that a text doesn't use are ignored.
  return fmt::format(fmt::runtime(kEntries[std::to_underlying(text)].in(language)),
                     fmt::arg("this", kThisComputer.in(language)),
                     fmt::arg("code", kCodePlaceholder), fmt::arg("device_name", device_name));
}

PromptText pairing_prompt_text(std::string_view name, std::string_view fingerprint,
                               const std::optional<std::string>& code) {
  // Without a code there is nothing to compare, so the line shows the fingerprint and `warning`
  // stays empty.
  if (!code) {
    return {.title = fmt::format("“{}” wants to connect to this PC", name),
            .line = fmt::format("Device {}", fingerprint)};
  }
  return {.title = fmt::format("Allow “{}” to control this PC?", name),
          .line = fmt::format("Code {}", format_pair_code(*code)),
          .warning =
              "Allow only if the device you pressed Pair on shows the same code. Allowing lets it "
              "see and control this PC. If you didn’t just press Pair on another device, click "
              "Deny."};
}

std::string format_pair_code(std::string code) {
  constexpr std::size_t kGroup = 3;
  // Sizes are in bytes, so the check keeps the space from splitting a character: in "12é4" the
  // third byte is the first half of "é", and the code is left as it is. "123" has nothing to split
  // off.
  if (code.size() > kGroup && is_valid_utf8(code.substr(kGroup))) code.insert(kGroup, " ");
  return code;
}

std::string countdown_text(Duration left) {
  using namespace std::chrono;
  if (left <= 0s) return "";
  // Parts of a millisecond are dropped before rounding up: 126.2 s gives 127 and "2:07", while
  // 126.0004 s gives "2:06". Less than a millisecond gives "0:00".
  const seconds whole = ceil<seconds>(floor<milliseconds>(left));
  // Minutes aren't split into hours, so 3600 s reads "60:00".
  return fmt::format("{}:{:02}", whole / 1min, (whole % 1min).count());
}

}  // namespace velmorak::host
