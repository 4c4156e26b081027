#include "common/network/relays.h"

#include <algorithm>

#include "base/build_settings.h"
#include "base/text.h"

namespace velmorak::common::network {
namespace {

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> pieces(1);
  for (const char32_t character : to_utf32(text)) {
    if (character == U',' || is_white_space(character)) {
      pieces.emplace_back();
    } else {
      append_utf8(pieces.back(), character);
    }
  }
  std::erase(pieces, "");
  return pieces;
}

}  // namespace

const Result<RelayList>& relay_urls() {
  static const auto urls = []() -> Result<RelayList> {
    auto parsed = parse_relay_list(build_settings::kRelayUrls);
    if (!parsed) return fail("VELMORAK_RELAY_URLS: {}", parsed.error());
    return parsed;
  }();
  return urls;
}

Result<RelayList> parse_relay_list(std::string_view text) {
  RelayList relays;
  for (const std::string& piece : split_list(text)) {
    auto url = proto::RelayUrl::parse(piece);
    if (!url) return fail("{}: {}", piece, url.error());
    if (!url->text.starts_with("https:")) return fail("{} is not an https URL", piece);
    relays.push_back(*std::move(url));
  }
  return relays;
}

p2p::RelayMode relay_mode(const RelayList& relays) {
  p2p::RelayMode mode{.authority_pem = std::string(build_settings::kRelayCaPem)};
  for (const proto::RelayUrl& url : relays) {
    if (std::ranges::count(mode.relays, url, &p2p::RelayConfig::url) == 0) {
      mode.relays.push_back({.url = url});
    }
  }
  return mode;
}

proto::EndpointAddr endpoint_addr_with_relays(const RelayList& relays,
                                              proto::EndpointAddr address) {
  address.relays.insert(relays.begin(), relays.end());
  return address;
}

}  // namespace velmorak::common::network
