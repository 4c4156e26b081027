#include "p2p/dns_sd/service.h"

#include "base/text.h"

namespace velmorak::p2p::dns_sd {

std::optional<std::string_view> ServiceResolved::property(std::string_view key) const {
  for (const TxtProperty& candidate : properties) {
    if (ascii_lower(candidate.key) == ascii_lower(key)) return candidate.value;
  }
  return std::nullopt;
}

}  // namespace velmorak::p2p::dns_sd
