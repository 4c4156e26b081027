/*
 * Builds and reads the link that carries a host's pairing data, and shortens node ids for display.
 * The parsing helpers take a `string_view` by reference and cut off its front what they have
 * recognised, so their order follows the link: scheme, "//pair", query, fragment. Values are
 * unescaped only after the query has been split.
 */
#include "proto/pairing_link.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "base/text.h"

namespace velmorak::proto {
namespace {

constexpr std::array<std::string_view, 2> kSchemes = {"velmorak:", "fenwiq:"};
constexpr std::size_t kTokenLength = 32;

bool skip(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// `skip` leaves the text alone when the prefix doesn't match, so the next scheme is tried on the
// same text. `any_of` stops at the first match.
bool skip_scheme(std::string_view& text) {
  return std::ranges::any_of(kSchemes, [&](std::string_view scheme) { return skip(text, scheme); });
}

bool skip_pairing_prefix(std::string_view& text) {
  return skip_scheme(text) && skip(text, "//pair");
}

// Removes everything up to and with the first `separator`, and returns what stood before it.
std::string_view take_until(std::string_view& text, char separator) {
  const std::string_view taken = text.substr(0, text.find(separator));
  // Without a separator `taken` is the whole text, and the `min` keeps the extra one for the
  // separator from running past the end.
  text.remove_prefix(std::min(taken.size() + 1, text.size()));
  return taken;
}

std::string escape(std::string_view value) {
  // '%', '&', '=' and '#' are left out because the parser splits on them. Other characters go byte
  // by byte: "é" in UTF-8 becomes "%C3%A9".
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$'()*+,;:@/?";
  std::string text;
  for (const char c : value) {
    text += kPlain.contains(c) ? std::string(1, c)
                               : fmt::format("%{:02X}", static_cast<std::uint8_t>(c));
  }
  return text;
}

// A plus stays a plus: this is a link, not a form.
std::optional<std::string> unescape(std::string_view text) {
  std::string value;
  while (text.contains('%')) {
    value += take_until(text, '%');
    const auto byte = from_hex(text.substr(0, 2));
    // A '%' at the very end leaves no digits. The check for an empty result stops that before two
    // characters are removed below.
    if (!byte || byte->empty()) return std::nullopt;
    value += text_of(*byte);
    text.remove_prefix(2);
  }
  value += text;
  // Checked on the whole value, since one character can be spread over several escapes.
  if (!is_valid_utf8(value)) return std::nullopt;
  return value;
}

// The first pair of that name decides, also when its value is bad.
std::optional<std::string> look_up(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    std::string_view pair = take_until(query, '&');
    // A pair without '=' gives an empty value, which differs from a missing key.
    if (take_until(pair, '=') == key) return unescape(pair);
  }
  return std::nullopt;
}

}  // namespace

std::string build_pairing_link(const PairingLink& link) {
  return fmt::format("velmorak://pair?ticket={}&id={}&name={}&token={}", escape(link.ticket),
                     format_device_id(link.id), escape(link.name), escape(link.token));
}

std::optional<PairingLink> parse_pairing_link(std::string_view text) {
  if (!skip_pairing_prefix(text) || !(skip(text, "?") || skip(text, "/?"))) return std::nullopt;
  const std::string_view query = take_until(text, '#');

  const auto ticket = look_up(query, "ticket");
  const auto id = parse_device_id(look_up(query, "id").value_or(""));
  const auto name = look_up(query, "name");
  const auto token = look_up(query, "token");
  if (!ticket || !id || !name || !token) return std::nullopt;
  // Counts characters, not bytes. 32 is the length of the 16 random bytes that
  // `PairingToken::issue` writes in hexadecimal.
  if (ticket->empty() || to_utf32(*token).size() != kTokenLength) return std::nullopt;
  return PairingLink{*ticket, *id, *name, *token};
}

bool is_pairing_link(std::string_view text) {
  return skip_pairing_prefix(text) && (text.empty() || std::string_view("/?#").contains(text[0]));
}

bool has_link_scheme(std::string_view text) { return skip_scheme(text); }

std::string format_fingerprint(std::string_view node_id) {
  constexpr std::size_t kCharacters = 24;
  constexpr std::size_t kGroup = 4;
  const std::u32string characters = to_utf32(ascii_upper(node_id)).substr(0, kCharacters);
  std::string text;
  for (std::size_t i = 0; i < characters.size(); i += kGroup) {
    if (i > 0) text += '-';
    text += to_utf8(characters.substr(i, kGroup));
  }
  return text;
}

}  // namespace velmorak::proto
