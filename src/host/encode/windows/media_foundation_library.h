#pragma once

namespace velmorak::host {

// Whether this Windows has Media Foundation. The first call loads it, and says in the log, once,
// what to install where it is missing.
[[nodiscard]] bool has_media_foundation();

}  // namespace velmorak::host
