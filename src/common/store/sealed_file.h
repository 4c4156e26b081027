#pragma once

#include <filesystem>
#include <optional>

#include "base/bytes.h"
#include "base/log.h"
#include "base/result.h"

namespace velmorak::common::store {

inline constexpr Logger kLog{"velmorak_host::store"};

// The host's data folder. The first write creates it.
[[nodiscard]] Result<std::filesystem::path> data_dir();

// Replaces the file in one step, so that a process that dies meanwhile leaves the old content or
// the new one. Within one process, writers of the same file must take turns.
Result<> write_sealed_file(const std::filesystem::path& file, ByteView plain);

// Nothing when the file does not exist. A file that was sealed without the store's entropy is read
// too, and is sealed again with it.
[[nodiscard]] Result<std::optional<Bytes>> read_sealed_file(const std::filesystem::path& file);

}  // namespace velmorak::common::store
