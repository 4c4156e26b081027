#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "proto/endpoint_addr.h"

// A ticket is an `EndpointAddr` as text, the way it travels in the pairing link and is kept with a
// paired host: "endpoint", then lower-case base32. docs/protocol.md has the layout.

namespace velmorak::proto {

enum class TicketError { Prefix, Encoding, Structure };

[[nodiscard]] std::string describe(TicketError error);

[[nodiscard]] std::string format_ticket(const EndpointAddr& addr);
[[nodiscard]] Result<EndpointAddr, TicketError> parse_ticket(std::string_view text);

}  // namespace velmorak::proto
