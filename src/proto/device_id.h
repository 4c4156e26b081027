#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmorak::proto {

// Names an installation. It proves nothing: peers are recognised by their `EndpointId`.
using DeviceId = std::array<std::uint8_t, 16>;

// "00112233-4455-6677-8899-AABBCCDDEEFF". The parser takes either case.
[[nodiscard]] std::string format_device_id(const DeviceId& id);
[[nodiscard]] std::optional<DeviceId> parse_device_id(std::string_view text);

}  // namespace velmorak::proto
