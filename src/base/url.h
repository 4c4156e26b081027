#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorak {

// An absolute URL, taken apart and normalised as a browser would for http, https, ws and wss. Texts
// that a browser would have to repair first, such as one with a space or a backslash, are refused,
// so that what is checked here is what any other reader of the same text sees.
struct Url {
  std::string scheme;                 // In lower case.
  bool has_credentials = false;       // A user name or a password stands before the host.
  std::string host;                   // In lower case; an IPv6 address keeps its brackets.
  std::optional<std::uint16_t> port;  // Absent also when it is the scheme's default.
  std::string target;                 // The path, at least "/", and the query.
  std::string text;                   // All of it.

  static Result<Url> parse(std::string_view text);

  // Where a redirect from this http or https URL leads. Credentials do not follow it.
  [[nodiscard]] Result<Url> resolve(std::string_view reference) const;

  [[nodiscard]] std::uint16_t port_or_default() const;
  // As a resolver wants it: an IPv6 address without its brackets.
  [[nodiscard]] std::string_view bare_host() const;
  // "host" or "host:port", as in the Host header.
  [[nodiscard]] std::string authority() const;
  // "scheme://authority".
  [[nodiscard]] std::string origin() const;
};

inline const std::string& describe(const Url& url) { return url.text; }

}  // namespace velmorak
