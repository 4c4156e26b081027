/*
 * Turns the program's arguments into a CommandLine and derives from it the page's address and the
 * length of a timed run. parse_command_line walks the arguments once, hands each option with its
 * value to set_option, and gives up on the whole line at the first mistake. page_address and
 * run_length then read the finished result and report no errors of their own. The fixture names
 * serve both directions, from argument to FixtureKind and from there into the page's query.
 */
#include "app/command_line.h"

#include <algorithm>
#include <array>

#include "app/decimal.h"
#include "app/update/update_check.h"
#include "app/web_view/web_view.h"
#include "base/build_settings.h"
#include "base/text.h"
#include "proto/pairing_link.h"

namespace velmorak::app {
namespace {

// In the order of FixtureKind, because parse_fixture casts an index here to the enum and
// page_address indexes with the enum. A new kind needs its name at the same position.
constexpr std::array<std::string_view, 3> kFixtureNames = {"hosts", "session", "first"};

// Time for the page to load and connect before the video starts.
constexpr auto kPlaybackGrace = 30s;
// Comes to 3,155,695,200 s, as std::chrono counts a year as 31,556,952 s.
constexpr std::chrono::seconds kLongestRun = std::chrono::years(100);

// A format string: usage_text fills in its {}, so a literal brace added to the text must be
// doubled.
constexpr std::string_view kUsage =
    R"(usage: velmorak-app ["fenwiq://pair?…"] [--fixture hosts|session|first] [--play FILE] [--navigate N] [--seconds N] [--lang en|es] [--verbose]
  fenwiq://pair?…    pair with the computer whose Fenwiq shows this link, once confirmed; also
                     velmorak://pair?…; any other fenwiq:// or velmorak:// link only opens the app
  --fixture hosts    development: the iPad screenshots' four Macs in the list and one more on this
                     network, in a profile of their own, with no mDNS browse
  --fixture session  the same, and the first Mac's «Conectar» pressed 3 s after the page loads
  --fixture first    a first run: nothing paired, the fixture's «Office iMac» on this network
  --play FILE     development, with --fixture: the session's picture, an Annex B H.264 file handed
                  over at the host's frame rate, looping: to the page, whose WebCodecs decodes it
                  into the session's <video> (Windows), or to the app's own decoder (Linux)
  --navigate N    development, with --fixture: the page reloads N seconds after it loads, once,
                  as F5 or a renderer that died would, which ends the session and the keys
  --seconds N     development: quit after N seconds; with --play, after N seconds of video, logging
                  the whole run's latency
  --lang en|es    development: the page in that language instead of the system's
  --verbose       development: log every key typed into the window, keystrokes included
  --bench-decoders FILE
                  development, Linux: time each H.264 decoder on the Annex B FILE and exit
  --version       print the version and exit
On start, outside --fixture, it starts the velmorak-host next to it (Linux: else on PATH), which
exits at once if one already runs. One app per user, outside --fixture: a second start hands its
link to the running one, which comes to the front, and exits.
environment:
  VELMORAK_NO_HOST=1  development: do not start velmorak-host
  VELMORAK_UPDATE_URL=URL  Windows direct download and Linux: the update manifest to check instead
                      of {}; empty, no update check)";

std::optional<FixtureKind> parse_fixture(std::string_view name) {
  const auto found = std::ranges::find(kFixtureNames, name);
  if (found == kFixtureNames.end()) return std::nullopt;
  // The position is the enum's value: "first" is found at index 2, which is FixtureKind::First.
  return static_cast<FixtureKind>(found - kFixtureNames.begin());
}

// False for an unknown option and for a bad value.
bool set_option(CommandLine& options, std::string_view name, const std::string& value) {
  // The assignment yields the optional itself, so has_value tells whether the value could be
  // parsed. For --play and --bench-decoders, which take any text, it is true even for an empty
  // one.
  if (name == "--fixture") return (options.fixture = parse_fixture(value)).has_value();
  if (name == "--play") return (options.play = value).has_value();
  if (name == "--navigate") return (options.navigate = parse_unsigned(value)).has_value();
  if (name == "--seconds") return (options.seconds = parse_unsigned(value)).has_value();
  if (name == "--bench-decoders") return (options.bench_decoders = value).has_value();
  if (name != "--lang") return false;
  // Stored before it is checked, which does no harm: on false the caller drops the whole
  // CommandLine.
  options.lang = value;
  return value == "en" || value == "es";
}

}  // namespace

std::optional<CommandLine> parse_command_line(std::span<const std::string> arguments) {
  if (!std::ranges::all_of(arguments, is_valid_utf8)) return std::nullopt;

  CommandLine options;
  // The body advances the iterator, once for a flag or a link and twice for an option with a
  // value: "--seconds 10" is used up in one round.
  for (auto next = arguments.begin(); next != arguments.end();) {
    const std::string& argument = *next++;
    if (argument == "--verbose") {
      options.verbose = true;
    } else if (proto::has_link_scheme(argument) && !options.link) {
      // Another link of these schemes is accepted but not kept, so a later link can still be
      // taken. Once one is kept, a further link goes to the branch below, where set_option does
      // not know it as a name, and parsing fails.
      if (proto::is_pairing_link(argument)) options.link = argument;
    } else if (next == arguments.end() || !set_option(options, argument, *next++)) {
      // Reached for an unknown option, a bad value, or an option that comes last and lacks its
      // value. The test for the end has to come first, since reading the value would go past the
      // span.
      return std::nullopt;
    }
  }
  // Checked after the loop, so that --play may stand before --fixture.
  if ((options.play || options.navigate) && !options.fixture) return std::nullopt;
  return options;
}

std::string usage_text() { return fmt::format(kUsage, *default_manifest_url(std::nullopt)); }

std::string page_address(const CommandLine& options) {
  // The version is always there, so whatever follows can start with "&". With --fixture first
  // --lang es the query ends in "&fixture=first&lang=es". Nothing is escaped here: parsed options
  // can only add a fixed name, a number, "en" or "es".
  auto address = fmt::format("{}index.html?version={}", kPageScheme, build_settings::kVersion);
  if (options.fixture) {
    address += fmt::format("&fixture={}", kFixtureNames[std::to_underlying(*options.fixture)]);
  }
  if (options.navigate) address += fmt::format("&navigate={}", *options.navigate);
  if (options.lang) address += fmt::format("&lang={}", *options.lang);
  return address;
}

std::optional<std::chrono::seconds> run_length(const CommandLine& options) {
  // cmp_greater compares the unsigned option with the signed count by value, without a conversion
  // that could wrap. A value of 0 passes and gives a run of zero seconds, which is not the same as
  // no limit.
  if (!options.seconds || std::cmp_greater(*options.seconds, kLongestRun.count())) return {};
  return std::chrono::seconds(*options.seconds);
}

Instant seconds_deadline(Instant start, std::chrono::seconds length, bool plays) {
  // With --play the seconds count video, not time since the start: 60 s of it gives a deadline 90
  // s after the start.
  return start + length + (plays ? kPlaybackGrace : 0s);
}

}  // namespace velmorak::app
