#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "p2p/endpoint.h"
#include "proto/endpoint_addr.h"

namespace velmorak::common::network {

// Empty when relays are switched off.
using RelayList = std::vector<proto::RelayUrl>;

// The relay servers that this build was made for. Any thread may ask.
[[nodiscard]] const Result<RelayList>& relay_urls();

// From https URLs that commas or white space separate.
[[nodiscard]] Result<RelayList> parse_relay_list(std::string_view text);

[[nodiscard]] inline bool has_relays(const RelayList& relays) { return !relays.empty(); }

[[nodiscard]] p2p::RelayMode relay_mode(const RelayList& relays);

// A host may have moved to another relay since it made its ticket, so a viewer tries them all.
[[nodiscard]] proto::EndpointAddr endpoint_addr_with_relays(const RelayList& relays,
                                                            proto::EndpointAddr address);

}  // namespace velmorak::common::network
