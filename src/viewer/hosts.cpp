/*
 * Keeps the list of paired hosts as JSON in a sealed file, and changes it by reading, editing and
 * rewriting the whole. Both writers go through replace_paired_host, which takes the lock, loads or
 * recovers the list, and writes it back. Plain readers skip the lock and leave an unreadable file
 * where it is.
 */
#include "viewer/hosts.h"

#include <optional>

#include "base/json.h"
#include "base/log.h"
#include "common/store/sealed_file.h"
#include "os/environment.h"
#include "os/file.h"
#include "os/file_lock.h"

namespace velmorak::viewer {
namespace {

using Path = std::filesystem::path;

constexpr Logger kLog{"velmorak_viewer::hosts::sealed"};

constexpr std::string_view kFileName = "paired-hosts.json";
constexpr std::string_view kBadFileName = "paired-hosts.json.bad";
constexpr std::string_view kLockFileName = "paired-hosts.lock";

Result<PairedHost> parse_host(const json::Value& value) {
  ASSIGN_OR_RETURN(const auto record,
                   value.record("struct PairedHost", {"name", "nodeID", "ticket"}));
  PairedHost host;
  ASSIGN_OR_RETURN(host.name, record.get<std::string>("name"));
  ASSIGN_OR_RETURN(host.node_id, record.get<std::string>("nodeID"));
  ASSIGN_OR_RETURN(host.ticket, record.get<std::string>("ticket"));
  return host;
}

// The lock is a file of its own because the list itself is moved and replaced, and a lock on it
// would not follow its name. The folder is created first, so that the lock file has somewhere to
// go on the first pairing.
Result<os::FileLock> lock_paired_hosts(const Path& folder) {
  RETURN_IF_ERROR(os::create_folders(folder));
  return os::FileLock::acquire(folder / kLockFileName);
}

// Only with the lock held: another writer may have just mended the file.
Result<std::vector<PairedHost>> recover_paired_hosts(const Path& folder) {
  auto hosts = load_paired_hosts(folder);
  if (hosts) return hosts;
  const Path kept = folder / kBadFileName;
  kLog.error("paired hosts unreadable, kept as {}: {}", os::path_text(kept), hosts.error());
  // If the file cannot be set aside, the error ends the whole change, so the writer does not
  // overwrite records that have not been kept.
  RETURN_IF_ERROR(os::replace_file(folder / kFileName, kept));
  return {};
}

Result<> replace_paired_host(const Path& folder, std::string_view node_id,
                             const std::optional<PairedHost>& replacement) {
  // Held until the return, over reading and writing alike. Otherwise two processes could start
  // from the same list, and the later write would drop the earlier one's host.
  ASSIGN_OR_RETURN(const os::FileLock lock, lock_paired_hosts(folder));
  ASSIGN_OR_RETURN(auto hosts, recover_paired_hosts(folder));
  // Erased even when a replacement follows, so pairing again moves a host to the front: B added to
  // A, B gives B, A. An id that is not listed erases nothing, and the same list is written again.
  std::erase_if(hosts, [&](const PairedHost& host) { return host.node_id == node_id; });
  if (replacement) hosts.insert(hosts.begin(), *replacement);
  return common::store::write_sealed_file(folder / kFileName,
                                          bytes_of(write_paired_hosts_json(hosts)));
}

}  // namespace

Result<std::vector<PairedHost>> load_paired_hosts(const Path& folder) {
  ASSIGN_OR_RETURN(const auto plain, common::store::read_sealed_file(folder / kFileName));
  // No content without an error means that there is no file yet, which must not reach the recovery
  // as a failure.
  if (!plain) return {};
  return parse_paired_hosts_json(text_of(*plain));
}

std::vector<PairedHost> load_paired_hosts_or_none(const Path& folder) {
  auto hosts = load_paired_hosts(folder);
  if (hosts) return *std::move(hosts);
  kLog.error("paired hosts unreadable, starting with none: {}", hosts.error());
  return {};
}

Result<> add_paired_host(const Path& folder, const PairedHost& host) {
  return replace_paired_host(folder, host.node_id, host);
}

Result<> remove_paired_host(const Path& folder, std::string_view node_id) {
  return replace_paired_host(folder, node_id, std::nullopt);
}

std::string write_paired_hosts_json(const std::vector<PairedHost>& hosts) {
  json::Array records;
  for (const PairedHost& host : hosts) {
    records.push_back(
        json::Object{{"name", host.name}, {"nodeID", host.node_id}, {"ticket", host.ticket}});
  }
  return json::write(std::move(records));
}

Result<std::vector<PairedHost>> parse_paired_hosts_json(std::string_view text) {
  ASSIGN_OR_RETURN(const auto list, json::parse(text));
  ASSIGN_OR_RETURN(const auto records, list.items());
  std::vector<PairedHost> hosts;
  for (const json::Value& record : records) {
    // One bad record fails the whole list, so a writer sets the file aside instead of silently
    // dropping that host.
    ASSIGN_OR_RETURN(auto host, parse_host(record));
    hosts.push_back(std::move(host));
  }
  return hosts;
}

}  // namespace velmorak::viewer
