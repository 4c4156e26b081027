#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "proto/device_id.h"

namespace velmorak::proto {

// What the host's QR code tells a new viewer: how to reach the host, who it is, and the proof that
// the user saw its pairing window.
struct PairingLink {
  std::string ticket;
  DeviceId id{};
  std::string name;
  std::string token;

  bool operator==(const PairingLink&) const = default;
};

// "velmorak://pair?ticket=...&id=...&name=...&token=...". The parser also takes "fenwiq://".
[[nodiscard]] std::string build_pairing_link(const PairingLink& link);
[[nodiscard]] std::optional<PairingLink> parse_pairing_link(std::string_view text);

// Whether the text is meant as a pairing link, complete or not.
[[nodiscard]] bool is_pairing_link(std::string_view text);

// Whether the text is a link of ours of any kind.
[[nodiscard]] bool has_link_scheme(std::string_view text);

// The start of a node id as users compare it: "1A2B-3C4D-5E6F-7A8B-9C0D-1E2F".
[[nodiscard]] std::string format_fingerprint(std::string_view node_id);

}  // namespace velmorak::proto
