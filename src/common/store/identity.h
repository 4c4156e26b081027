#pragma once

#include <filesystem>

#include "base/result.h"
#include "p2p/secret_key.h"
#include "proto/device_id.h"

// What a program is known by. Each is made on first use and returned only once it is stored. A file
// that cannot be read is an error and is never replaced, because every pairing depends on it.

namespace velmorak::common::store {

[[nodiscard]] Result<p2p::SecretKey> load_or_create_secret_key(const std::filesystem::path& folder);
[[nodiscard]] Result<proto::DeviceId> load_or_create_device_id(const std::filesystem::path& folder);

}  // namespace velmorak::common::store
