#include "footprint.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/child_process.h"

namespace velmorak::test {
namespace {

// Any process or thread may end while it is being looked at, and then counts for nothing.
std::vector<std::filesystem::path> entries_of(int process, std::string_view folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code gone;
  for (std::filesystem::directory_iterator entry(fmt::format("/proc/{}/{}", process, folder), gone);
       entry != end(entry); entry.increment(gone)) {
    entries.push_back(*entry);
  }
  return entries;
}

double megabytes_of(int process) {
  double total = 0;
  std::ifstream lines(fmt::format("/proc/{}/smaps_rollup", process));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Pss_Anon:") || line.starts_with("Pss_Shmem:")) {
      total += std::stod(line.substr(line.find(':') + 1)) / 1024;
    }
  }
  return total;
}

}  // namespace

Footprint footprint_of(const std::vector<int>& processes) {
  Footprint total;
  for (const int process : processes) {
    total.megabytes += megabytes_of(process);
    total.threads += entries_of(process, "task").size();
    total.handles += entries_of(process, "fd").size();
  }
  return total;
}

std::vector<int> descendants_of(int process) {
  std::vector<int> found;
  std::istringstream children(run({{"pgrep", "--parent", std::to_string(process)}}).output);
  for (int child = 0; children >> child;) {
    found.push_back(child);
    for (const int below : descendants_of(child)) found.push_back(below);
  }
  return found;
}

}  // namespace velmorak::test
