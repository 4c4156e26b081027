#pragma once

#include <string>
#include <string_view>

namespace velmorak {

// Unicode's default lower-casing: the same on every system and in every language.
[[nodiscard]] std::string lower_case(std::string_view text);

}  // namespace velmorak
