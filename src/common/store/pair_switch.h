#pragma once

#include <filesystem>

#include "base/result.h"

// Whether the host takes pairing requests from the local network. An empty marker file turns them
// off, so they are on in a new installation.

namespace velmorak::common::store {

[[nodiscard]] bool pair_requests_allowed(const std::filesystem::path& folder);
Result<> set_pair_requests_allowed(const std::filesystem::path& folder, bool allowed);

}  // namespace velmorak::common::store
