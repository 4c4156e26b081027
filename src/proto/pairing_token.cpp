/*
 * Keeps one pairing token with its expiry and the wrong tries per peer. `issue` starts a token,
 * `check` compares against it, and a success or too many failures ends in `revoke`, which drops
 * token and counts together.
 */
#include "proto/pairing_token.h"

#include <nettle/memops.h>

#include <utility>

#include "base/text.h"

namespace velmorak::proto {
namespace {

constexpr unsigned kMaxFailuresPerPeer = 3;
constexpr unsigned kMaxFailuresInAll = 10;

// Forgives what copying and pasting does to a token: capitals, and tabs or Unicode's space
// separators around it. No letter outside ASCII has a hexadecimal digit as its lower case.
std::string normalise(std::string_view presented) {
  constexpr std::u32string_view kBlanks =
      U"\t \u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u202F"
      U"\u205F\u3000";
  std::u32string text = to_utf32(presented);
  text.erase(0, text.find_first_not_of(kBlanks));
  // For a text of blanks alone both searches find nothing: the line above erases everything, and
  // here npos + 1 wraps to 0.
  text.erase(text.find_last_not_of(kBlanks) + 1);
  return ascii_lower(to_utf8(text));
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // The sizes must match first, as `memeql_sec` reads the same number of bytes from both.
  return a.size() == b.size() && memeql_sec(a.data(), b.data(), a.size()) != 0;
}

}  // namespace

std::string_view describe(TokenCheck check) {
  constexpr std::array kNames = {"Accepted", "Rejected", "RateLimited"};
  return kNames[std::to_underlying(check)];
}

std::string PairingToken::issue(Instant now, const std::array<std::uint8_t, 16>& random) {
  revoke();
  expires_ = now + kLifetime;
  return token_.emplace(to_hex(random));
}

std::optional<std::string> PairingToken::current(Instant now) const {
  return now < expires_ ? token_ : std::nullopt;
}

void PairingToken::revoke() {
  token_.reset();
  failures_.clear();
}

TokenCheck PairingToken::check(std::string_view presented, ByteView peer, Instant now) {
  const auto token = current(now);
  if (!token || peer.empty()) return TokenCheck::Rejected;
  // Points into the map, so it must not be used after `revoke` has cleared that. After three
  // failures even the right token is refused for this peer.
  unsigned& failures = failures_[to_bytes(peer)];
  if (failures >= kMaxFailuresPerPeer) return TokenCheck::RateLimited;

  if (equal_in_constant_time(normalise(presented), *token)) {
    revoke();
    return TokenCheck::Accepted;
  }

  ++failures;
  unsigned in_all = 0;
  for (const auto& entry : failures_) in_all += entry.second;
  // Four peers with 3, 3, 3 and 1 failures reach ten, and the token is gone for everyone.
  if (in_all >= kMaxFailuresInAll) revoke();
  return TokenCheck::Rejected;
}

}  // namespace velmorak::proto
