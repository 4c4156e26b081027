#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmorak::host {

// A viewer's own name, made fit to show: one short line, with nothing invisible in it that could
// disguise it or turn the text around it. Nothing when nothing is left.
[[nodiscard]] std::optional<std::string> clean_device_name(std::string_view name);

}  // namespace velmorak::host
