#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// The computers that this viewer has paired with, newest first, in a sealed file of its data
// folder. Nothing is kept between calls. Writers take turns by a lock file, also across processes;
// readers need none, because the file is replaced whole.

namespace velmorak::viewer {

struct PairedHost {
  std::string name;
  std::string node_id;
  std::string ticket;

  bool operator==(const PairedHost&) const = default;
};

// A missing file is an empty list.
[[nodiscard]] Result<std::vector<PairedHost>> load_paired_hosts(
    const std::filesystem::path& folder);

// So is, after a line in the log, one that cannot be read.
[[nodiscard]] std::vector<PairedHost> load_paired_hosts_or_none(
    const std::filesystem::path& folder);

// Puts the host first, in place of any record with its node id. Both writers set an unreadable file
// aside and start anew, so that it never keeps the user from pairing.
Result<> add_paired_host(const std::filesystem::path& folder, const PairedHost& host);
Result<> remove_paired_host(const std::filesystem::path& folder, std::string_view node_id);

// The file's content inside the seal.
[[nodiscard]] std::string write_paired_hosts_json(const std::vector<PairedHost>& hosts);
[[nodiscard]] Result<std::vector<PairedHost>> parse_paired_hosts_json(std::string_view text);

}  // namespace velmorak::viewer
