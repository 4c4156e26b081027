#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmorak::common::store {

// How often each step of the onboarding has happened. The counts never leave the PC.
struct Funnel {
  std::map<std::string, std::uint64_t> counts;

  bool operator==(const Funnel&) const = default;
};

// How far the user has come in the host's onboarding.
struct Progress {
  bool first_run_done = false;
  bool dismissed = false;
  Funnel funnel;

  bool operator==(const Progress&) const = default;
};

// The first run counts as done when a device is approved already.
[[nodiscard]] Progress default_progress(const std::filesystem::path& folder);

// The default when the file is missing or, after logging why, unreadable.
[[nodiscard]] Progress load_progress(const std::filesystem::path& folder);
Result<> save_progress(const std::filesystem::path& folder, const Progress& progress);

[[nodiscard]] std::string write_progress_json(const Progress& progress);
[[nodiscard]] Result<Progress> parse_progress_json(std::string_view text);

}  // namespace velmorak::common::store
